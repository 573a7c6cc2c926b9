# The Debian package: "cpack -G DEB" in the build folder writes
# foldwright_<version>-<release>_<architecture>.deb, installed for /usr, with
# what the install rules put in place and nothing else.
set(FOLDWRIGHT_MAINTAINER "Foldwright makers <maintainers@${FOLDWRIGHT_MAKER_HOST}>"
    CACHE STRING "Maintainer of the Debian package: name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME foldwright)
set(CPACK_PACKAGE_VENDOR "The Foldwright makers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn a picture into an icon")
# Lines of at most 80 characters; an empty line parts paragraphs.
set(CPACK_PACKAGE_DESCRIPTION [[
Foldwright frames a square of a photo or any other picture and lays it into
an icon style: a glossy tile, a photo print, an instant photo, a folder, a
box, a laptop screen, a badge, or styles of your own built from four layer
pictures and a perspective warp. It shows the icon at 16 to 256 pixels as
you go, each size with a crop of its own if you like.

The icon is saved as a Mac OS X icon (.icns), a Windows icon (.ico) or a PNG
picture, or set as the icon of folders in GNOME Files, Nemo, Caja and
KDE Dolphin.]])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FOLDWRIGHT_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${FOLDWRIGHT_MAKER_HOST}/")
# The linked libraries' packages, as dpkg-shlibdeps finds them; Qt's TIFF
# reader and writer, a plugin, on top. The folder icons that GNOME Files and
# its kin show need gvfs's metadata service.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-image-formats-plugins)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS gvfs)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
