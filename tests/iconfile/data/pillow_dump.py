# pillow_dump.py FILE sizes   -> the edges of the images Pillow finds, one a line
# pillow_dump.py FILE EDGE    -> that image as raw RGBA bytes on stdout
import sys
from PIL import Image

im = Image.open(sys.argv[1])
if sys.argv[2] == "sizes":
    sizes = im.info["sizes"]
    for edge in sorted({s[0] for s in sizes}):
        print(edge)
else:
    edge = int(sys.argv[2])
    # The icns reader picks an element by (width, height, scale).
    im.size = (edge, edge, 1) if im.format == "ICNS" else (edge, edge)
    im.load()
    sys.stdout.buffer.write(im.convert("RGBA").tobytes())
