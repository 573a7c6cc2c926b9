// Every connection of every stored layout in forms/ binds once its window is
// built. The layouts bind handlers by name, and a name that matches nothing
// only warns, so a renamed handler would otherwise go unnoticed.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <functional>
#include <map>

#include "customstyle.h"
#include "windowfixture.h"

namespace {

// Builds the window of each layout in forms/, by file name. A new layout
// fails the test until its window is listed here.
// The main window owns whatever else is built and is the editor's host.
struct BuiltWindow {
  std::unique_ptr<TfrmMain> owner;
  QWidget* window = nullptr;
};

const std::map<QString, std::function<BuiltWindow(const QString& emptyFolder)>> kWindows = {
  {QStringLiteral("mainwindow.ui"),
   [](const QString& emptyFolder) {
     BuiltWindow built{std::make_unique<TfrmMain>(emptyFolder)};
     built.window = built.owner.get();
     return built;
   }},
  {QStringLiteral("customstyle.ui"),
   [](const QString& emptyFolder) {
     BuiltWindow built{std::make_unique<TfrmMain>(emptyFolder)};
     built.window = new TfrmCustomStyle(built.owner.get(), built.owner->EditorHost());
     return built;
   }},
};

struct Connection {
  QString sender, signal, receiver, slot;
};

struct Layout {
  QString topName;  // the object name of the layout's top widget: the window
  std::vector<Connection> connections;
};

Layout readLayout(const QByteArray& ui)
{
  Layout layout;
  QXmlStreamReader xml(ui);
  Connection connection;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement)
      continue;
    const auto name = xml.name();
    if (name == u"widget" && layout.topName.isEmpty())
      layout.topName = xml.attributes().value(QStringLiteral("name")).toString();
    else if (name == u"sender")
      connection.sender = xml.readElementText();
    else if (name == u"signal")
      connection.signal = xml.readElementText();
    else if (name == u"receiver")
      connection.receiver = xml.readElementText();
    else if (name == u"slot") {
      connection.slot = xml.readElementText();
      layout.connections.push_back(connection);
    }
  }
  if (xml.hasError())
    layout.topName.clear();
  return layout;
}

QObject* objectNamed(QWidget& window, const QString& topName, const QString& name)
{
  return name == topName ? &window : window.findChild<QObject*>(name);
}

}  // namespace

class TestForms : public QObject {
  Q_OBJECT

private slots:
  void init() { FailOnQtWarnings(); }

  void everyConnectionBinds_data()
  {
    QTest::addColumn<QString>("path");
    const QDir forms(QStringLiteral(FOLDWRIGHT_FORMS_DIR));
    const QStringList layouts = forms.entryList({QStringLiteral("*.ui")}, QDir::Files, QDir::Name);
    QVERIFY(!layouts.isEmpty());
    for (const QString& layout : layouts)
      QTest::newRow(qPrintable(layout)) << forms.filePath(layout);
  }

  void everyConnectionBinds()
  {
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray ui = file.readAll();
    const Layout layout = readLayout(ui);
    QVERIFY(!layout.topName.isEmpty());
    QCOMPARE(qsizetype(layout.connections.size()), ui.count("<connection>"));
    const auto build = kWindows.find(QFileInfo(path).fileName());
    QVERIFY2(build != kWindows.end(), "no window of this test builds the layout: add it to kWindows");

    QTemporaryDir emptyFolder;
    QVERIFY(emptyFolder.isValid());
    const BuiltWindow built = build->second(emptyFolder.path());  // binding warnings fail here
    QWidget* window = built.window;
    for (const Connection& c : layout.connections) {
      const QString what = QStringLiteral("%1.%2 -> %3.%4").arg(c.sender, c.signal, c.receiver, c.slot);
      QObject* sender = objectNamed(*window, layout.topName, c.sender);
      QObject* receiver = objectNamed(*window, layout.topName, c.receiver);
      QVERIFY2(sender && receiver, qPrintable(what));
      // Only a connection that was made can be undone.
      const QByteArray signal = QByteArray::number(QSIGNAL_CODE) + c.signal.toLatin1();
      const QByteArray slot = QByteArray::number(QSLOT_CODE) + c.slot.toLatin1();
      QVERIFY2(QObject::disconnect(sender, signal.constData(), receiver, slot.constData()), qPrintable(what));
    }
  }
};

QTEST_MAIN(TestForms)
#include "test_forms.moc"
