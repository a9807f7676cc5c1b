/*
 * Implements the language provider. GetLanguages lists the usable "*.lng" files of a folder,
 * SetLangFile opens one as a TLangIniFile, and GetStringItem looks texts up by section and key,
 * with the built-in text as the fallback. Components are translated in three steps: helpers in the
 * anonymous namespace read a component's current text (caption, hint, items or lines), that text
 * becomes the default of the lookup, and the result is written back through the matching writer.
 * Lookups share state: FUseIni, FCleaupText and fLangCode decide whether the file is read, whether
 * texts pass through BorkText, and whether they get test markers. One program-wide provider lives
 * in a function-local static that InstallLangProvider swaps.
 */
#include "app/lang/uBrelmMultiLanguageProvider.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

#include "app/lang/bork.h"
#include "app/lang/lang_ini_file.h"
#include "platform/app_folders.h"

namespace velmora {

namespace {

// The code selected at construction, and the fallback that SetLangFromCode uses when no entry
// matches.
const QString kEnUk = QStringLiteral("en_UK");
// The test language: GetStringItem wraps each built-in text as "### text ###". For example, "Open"
// becomes "### Open ###".
const QString kTestCode = QStringLiteral("t_T");
// 1 << 20 = 1048576 bytes. A larger flag file is replaced by the built-in flag, and reads stop at
// this size.
constexpr qint64 kMaxFlagSize = 1 << 20;

// Dynamic properties this unit reads on widgets and actions.
constexpr const char* kActionLinkProperty = "brelmAction";
// LoadForWindow skips a control whose "tag" reads as an integer >= 1000. A missing property
// converts to 0, so untagged controls are translated.
constexpr const char* kTagProperty = "tag";
// Holds the hint as it was given, with CR LF already turned into "\n".
constexpr const char* kPlainHintProperty = "brelmPlainHint";
// Holds the tool tip actually set. readHint trusts the plain hint only while this still equals the
// current tool tip, so a tool tip changed elsewhere is read as it stands.
constexpr const char* kShownHintProperty = "brelmShownHint";

// The built-in flag: a 30 by 20 grey rectangle with a darker border and a centred circle. It is
// returned whenever no usable flag file exists.
const char kDefaultSvgFlag[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"20\" viewBox=\"0 0 30 20\">"
    "<rect width=\"30\" height=\"20\" fill=\"#d0d0d0\"/>"
    "<rect x=\"0.5\" y=\"0.5\" width=\"29\" height=\"19\" fill=\"none\" stroke=\"#808080\"/>"
    "<circle cx=\"15\" cy=\"10\" r=\"5\" fill=\"#808080\"/></svg>";

// Filling language files with the keys the program uses is a developer's
// task: it happens only when BRELM_LANG_FILL=1, never because a process is
// traced.
bool fillMode()
{
    // Only the exact value "1" switches fill mode on; "10", "true" and an unset variable all leave
    // it off.
    const char* v = std::getenv("BRELM_LANG_FILL");
    return v && v[0] == '1' && v[1] == '\0';
}

// The inverse of the line-break encoding in TLangIniFile::write. The bytes are decoded as UTF-8,
// so "a[#13]b" becomes "a\r\nb".
QString fromFileValue(const std::string& raw)
{
    QString v = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
    v.replace(QLatin1String("[#13]"), QLatin1String("\r\n"));
    return v;
}

// Texts keep CR LF as the language files give them; widgets show "\n".
QString forWidget(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text;
}

// --- component properties ---------------------------------------------------

QTabWidget* tabOwnerOf(const QWidget* w)
{
    // A tab page's parent is the QTabWidget's internal QStackedWidget. The check counts w only
    // when indexOf finds it as a page, so other widgets in such a stack give nullptr. For a
    // QAction, w is null and the first test returns at once.
    if (!w) return nullptr;
    auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
    if (!stack) return nullptr;
    auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
    return tabs && tabs->indexOf(const_cast<QWidget*>(w)) >= 0 ? tabs : nullptr;
}

bool hasOwnCaption(const QObject* o)
{
    return o->metaObject()->indexOfProperty("caption") >= 0;
}

// The "caption" of a component: what the user reads as its title or text.
bool readCaption(QObject* o, QString& out)
{
    // The order of the checks matters. A tab page gives its tab text before anything else. A group
    // box or a control with a "caption" property is checked before the QLabel and button cases, so
    // derived controls keep their own slot. The window title comes last.
    auto* w = qobject_cast<QWidget*>(o);
    if (auto* tabs = tabOwnerOf(w)) {
        out = tabs->tabText(tabs->indexOf(w));
        return true;
    }
    if (auto* g = qobject_cast<QGroupBox*>(o)) {
        out = g->title();
        return true;
    }
    if (hasOwnCaption(o)) {
        out = o->property("caption").toString();
        return true;
    }
    if (auto* l = qobject_cast<QLabel*>(o)) {
        out = l->text();
        return true;
    }
    if (auto* b = qobject_cast<QAbstractButton*>(o)) {
        out = b->text();
        return true;
    }
    if (auto* a = qobject_cast<QAction*>(o)) {
        out = a->text();
        return true;
    }
    if (auto* m = qobject_cast<QMenu*>(o)) {
        out = m->title();
        return true;
    }
    if (w && w->isWindow()) {
        out = w->windowTitle();
        return true;
    }
    return false;
}

// Follows readCaption's order exactly, so the value goes into the same slot it was read from.
bool writeCaption(QObject* o, const QString& value)
{
    const QString text = forWidget(value);
    auto* w = qobject_cast<QWidget*>(o);
    if (auto* tabs = tabOwnerOf(w)) {
        tabs->setTabText(tabs->indexOf(w), text);
        return true;
    }
    if (auto* g = qobject_cast<QGroupBox*>(o)) {
        g->setTitle(text);
        return true;
    }
    // setProperty reports false when the property cannot take the value, and that result is passed
    // on.
    if (hasOwnCaption(o)) return o->setProperty("caption", text);
    if (auto* l = qobject_cast<QLabel*>(o)) {
        // Texts from language files are never markup.
        l->setTextFormat(Qt::PlainText);
        l->setText(text);
        return true;
    }
    if (auto* b = qobject_cast<QAbstractButton*>(o)) {
        b->setText(text);
        return true;
    }
    if (auto* a = qobject_cast<QAction*>(o)) {
        a->setText(text);
        return true;
    }
    if (auto* m = qobject_cast<QMenu*>(o)) {
        m->setTitle(text);
        return true;
    }
    if (w && w->isWindow()) {
        w->setWindowTitle(text);
        return true;
    }
    return false;
}

QString currentToolTip(QObject* o)
{
    if (auto* w = qobject_cast<QWidget*>(o)) return w->toolTip();
    if (auto* a = qobject_cast<QAction*>(o)) return a->toolTip();
    return {};
}

// The hint as plain text: a tool tip we escaped is read back as it was given.
bool readHint(QObject* o, QString& out)
{
    // Only widgets and actions have tool tips. For anything else, LoadCompPropInfo stops here and
    // does nothing.
    if (!qobject_cast<QWidget*>(o) && !qobject_cast<QAction*>(o)) return false;
    const QString shown = currentToolTip(o);
    const QVariant plain = o->property(kPlainHintProperty);
    if (plain.isValid() && o->property(kShownHintProperty).toString() == shown) {
        out = plain.toString();
    } else if (auto* a = qobject_cast<QAction*>(o); a && shown == a->iconText()) {
        // An action without a tool tip of its own shows its text: it has no
        // hint, and giving it one would freeze the untranslated text.
        out.clear();
    } else {
        out = shown;
    }
    return true;
}

bool writeHint(QObject* o, const QString& value)
{
    // An object is never both a widget and an action, so exactly one of w and a is set after this
    // check.
    auto* w = qobject_cast<QWidget*>(o);
    auto* a = qobject_cast<QAction*>(o);
    if (!w && !a) return false;
    const QString plain = forWidget(value);
    // Qt would take a tool tip that looks like markup as rich text; such a
    // text is shown escaped, as the plain text it is.
    QString shown = plain;
    // For example, the plain text "<b>" is escaped to "&lt;b&gt;" and wrapped in a pre-wrap
    // paragraph, so the brackets and line breaks show literally.
    if (Qt::mightBeRichText(plain))
        shown = QStringLiteral("<p style='white-space:pre-wrap'>") + plain.toHtmlEscaped() +
                QStringLiteral("</p>");
    if (w) w->setToolTip(shown);
    if (a) a->setToolTip(shown);
    // Both forms are stored so that readHint can hand back the plain text and not the escaped
    // markup.
    o->setProperty(kPlainHintProperty, plain);
    o->setProperty(kShownHintProperty, shown);
    return true;
}

bool readTextProperty(QObject* o, const QString& prop, QString& out)
{
    // Only the two known names are compared in lower case, so "Caption" and "HINT" both work.
    const QString p = prop.toLower();
    if (p == QLatin1String("caption")) return readCaption(o, out);
    if (p == QLatin1String("hint")) return readHint(o, out);
    return false;
}

bool writeTextProperty(QObject* o, const QString& prop, const QString& value)
{
    const QString p = prop.toLower();
    if (p == QLatin1String("caption")) return writeCaption(o, value);
    if (p == QLatin1String("hint")) return writeHint(o, value);
    // Any other text property of the component, by its Qt name.
    const QByteArray name = prop.toLatin1();
    // Unlike "caption" and "hint", this looks the property up by the name exactly as given, since
    // Qt property names match case-sensitively.
    const int idx = o->metaObject()->indexOfProperty(name.constData());
    if (idx < 0) return false;
    const QMetaProperty mp = o->metaObject()->property(idx);
    // Only writable QString properties are set; every other type gives false.
    if (mp.metaType().id() != QMetaType::QString || !mp.isWritable()) return false;
    return mp.write(o, forWidget(value));
}

// String lists: "items" of combo boxes and list widgets, "lines" of text
// editors.
bool readLines(QObject* o, const QString& prop, QStringList& out)
{
    const QString p = prop.toLower();
    out.clear();
    if (p == QLatin1String("items")) {
        if (auto* c = qobject_cast<QComboBox*>(o)) {
            for (int i = 0; i < c->count(); ++i) out << c->itemText(i);
            return true;
        }
        if (auto* l = qobject_cast<QListWidget*>(o)) {
            for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
            return true;
        }
    } else if (p == QLatin1String("lines")) {
        if (auto* e = qobject_cast<QPlainTextEdit*>(o)) {
            // An empty editor gives an empty list instead of [""], which split would return.
            // CheckStringListProp then skips the editor.
            if (!e->toPlainText().isEmpty()) out = e->toPlainText().split(QLatin1Char('\n'));
            return true;
        }
        if (auto* e = qobject_cast<QTextEdit*>(o)) {
            if (!e->toPlainText().isEmpty()) out = e->toPlainText().split(QLatin1Char('\n'));
            return true;
        }
    }
    return false;
}

void writeLines(QObject* o, const QString& prop, const QStringList& lines)
{
    const QString p = prop.toLower();
    if (p == QLatin1String("items")) {
        if (auto* c = qobject_cast<QComboBox*>(o)) {
            // Only existing entries are renamed. Surplus lines are dropped and entries without a
            // line keep their text, so the item count never changes.
            for (int i = 0; i < c->count() && i < lines.size(); ++i) c->setItemText(i, forWidget(lines[i]));
        } else if (auto* l = qobject_cast<QListWidget*>(o)) {
            for (int i = 0; i < l->count() && i < lines.size(); ++i) l->item(i)->setText(forWidget(lines[i]));
        }
    } else if (p == QLatin1String("lines")) {
        QStringList shown;
        for (const auto& line : lines) shown << forWidget(line);
        if (auto* e = qobject_cast<QPlainTextEdit*>(o))
            e->setPlainText(shown.join(QLatin1Char('\n')));
        else if (auto* e2 = qobject_cast<QTextEdit*>(o))
            e2->setPlainText(shown.join(QLatin1Char('\n')));
    }
}

QAction* linkedAction(QWidget* w)
{
    // A tool button's default action takes precedence over a link stored by LinkControlToAction.
    if (auto* b = qobject_cast<QToolButton*>(w); b && b->defaultAction()) return b->defaultAction();
    // A missing property yields a null QObject*, which qobject_cast turns into nullptr.
    return qobject_cast<QAction*>(w->property(kActionLinkProperty).value<QObject*>());
}

// The kinds of control a whole-form translation visits.
bool isTranslatedKind(QWidget* w)
{
    if (tabOwnerOf(w)) return true;
    // Widgets whose parent is a tab bar are skipped, even when they are buttons.
    if (qobject_cast<QTabBar*>(w->parentWidget())) return false;  // the tab bar's own scroll buttons
    return qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
           qobject_cast<QGroupBox*>(w) || qobject_cast<QTreeWidget*>(w) || qobject_cast<QTableWidget*>(w) ||
           hasOwnCaption(w);
}

std::unique_ptr<TBrelmMultiLanguageProvider>& globalProvider()
{
    // Created empty on first use and destroyed at program exit together with whatever provider it
    // still holds.
    static std::unique_ptr<TBrelmMultiLanguageProvider> provider;
    return provider;
}

}  // namespace

// ---------------------------------------------------------------------------

TBrelmMultiLanguageProvider::TBrelmMultiLanguageProvider() : TBrelmMultiLanguageProvider(QString()) {}

TBrelmMultiLanguageProvider::TBrelmMultiLanguageProvider(const QString& languagesDir)
    : FDefaultSVGFlag(kDefaultSvgFlag)
{
    // The listing must come first, since SetLangFromCode searches fLangs.
    GetLanguages(languagesDir);
    SetLangFromCode(kEnUk);
}

TBrelmMultiLanguageProvider::~TBrelmMultiLanguageProvider() = default;

void TBrelmMultiLanguageProvider::GetLanguages(const QString& sByDir)
{
    // For example, "/x/languages/" becomes "/x/languages". The size > 1 bound keeps the root "/"
    // intact.
    QString dir = sByDir.isEmpty() ? GetLanguagesFolder() : sByDir;
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) dir.chop(1);
    fLangsDir = dir;
    // A read-only install folder cannot be made: the list is then empty.
    QDir().mkpath(dir);
    fLangs.clear();
    // Clearing the loaded path makes the next SetLangFile of the same path reload the file instead
    // of returning early.
    FLangFile.clear();

    // Name order, so that "the later en_UK file" does not depend on the order
    // in which the file system lists its entries.
    QDir folder(dir);
    const QStringList names =
        folder.entryList(QStringList() << QStringLiteral("*.lng"), QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        // Only regular files: a FIFO named *.lng would block the reading.
        if (!QFileInfo(path).isFile() || !name.endsWith(QLatin1String(".lng"), Qt::CaseInsensitive)) continue;
        const TLangIniFile ini(QFile::encodeName(path).toStdString());
        const auto display = ini.read("languageinfo", "displayname");
        const auto code = ini.read("languageinfo", "code");
        // A file whose display name or code is empty is skipped, just like one lacking them.
        if (!display || !code || display->empty() || code->empty()) continue;
        fLangs.push_back({QString::fromUtf8(*display), QString::fromUtf8(*code), path});
    }
}

int TBrelmMultiLanguageProvider::LangCount() const
{
    return static_cast<int>(fLangs.size());
}

bool TBrelmMultiLanguageProvider::LanguageInfo(int index, QString& sCode, QString& sDisplay,
                                               QString& sFile) const
{
    if (index < 0 || index >= LangCount()) return false;
    const auto& e = fLangs[static_cast<size_t>(index)];
    sCode = e.code;
    sDisplay = e.display;
    sFile = e.file;
    return true;
}

int TBrelmMultiLanguageProvider::SetLangFromCode(const QString& wC)
{
    // Exact, case-sensitive match on the code. For example, with entries [de, en_UK(a), en_UK(b)]:
    // the code "fr" loads b and gives -1, while "en_UK" returns at the first match and loads a.
    QString fallback;
    for (size_t i = 0; i < fLangs.size(); ++i) {
        if (fLangs[i].code == wC) {
            SetLangFile(fLangs[i].file);
            return static_cast<int>(i);
        }
        if (fLangs[i].code == kEnUk) fallback = fLangs[i].file;  // the last one counts
    }
    // With no en_UK entry, the fallback is empty and SetLangFile opens nothing.
    SetLangFile(fallback);
    return -1;
}

void TBrelmMultiLanguageProvider::SetLangFile(const QString& path)
{
    // Selecting any file, even the current one, leaves cleanup mode. That sends a change event
    // when cleanup was on.
    SetCleaupText(false);
    // When the path is already loaded, nothing is reopened and no event fires. With an empty
    // FLangFile, an empty path also returns here, leaving FUseIni as it was, possibly null.
    if (path == FLangFile) return;
    FLangFile = path;
    // The old file is released before the new one is opened.
    FUseIni.reset();
    // An empty path opens nothing readable: every text falls back.
    FUseIni = path.isEmpty() ? std::make_unique<TLangIniFile>()
                             : std::make_unique<TLangIniFile>(QFile::encodeName(path).toStdString());
    // Code and display name come from the file just opened. With an empty path both become empty,
    // so the test-language marking no longer applies.
    fLangCode = QString::fromUtf8(FUseIni->read("languageinfo", "code").value_or(std::string()));
    fLangDisp = QString::fromUtf8(FUseIni->read("languageinfo", "displayname").value_or(std::string()));
    if (FOnChange) {
        FOnChange(this, fLangDisp, fLangCode, path);
    } else {
        // Nobody heard of it: the next selection of this file loads and
        // reports it anew.
        FLangFile.clear();
    }
}

void TBrelmMultiLanguageProvider::SetCleaupText(bool value)
{
    // Fires only on a real change, and passes an empty file path in the event.
    if (value == FCleaupText) return;
    FCleaupText = value;
    if (FOnChange) FOnChange(this, fLangDisp, fLangCode, QString());
}

QString TBrelmMultiLanguageProvider::GetStringItem(const QString& Sec, const QString& Name,
                                                   const QString& Def)
{
    // FUseIni stays null until a file was actually opened. Until then Def comes back as given,
    // with no markers and no cleanup.
    if (!FUseIni) return Def;
    QString d = Def;
    const bool testLanguage = fLangCode == kTestCode;
    if (testLanguage) d = QStringLiteral("### ") + d + QStringLiteral(" ###");
    // In cleanup mode, the (possibly marked) built-in text goes through BorkText and the file is
    // not read at all.
    if (FCleaupText) return BorkText(d);

    const std::string sec = Sec.toStdString(), key = Name.toStdString();
    // In fill mode, the test language writes the marked text before reading, so the read returns
    // it and the file collects every key used.
    if (fillMode() && testLanguage) FUseIni->write(sec, key, d.toStdString());
    const auto raw = FUseIni->read(sec, key);
    const QString value = raw ? fromFileValue(*raw) : QString();
    // A value of only blanks counts as absent; "key=" and a missing key both give the default. In
    // fill mode, other languages then get the default written in, so translators see the key.
    if (value.trimmed().isEmpty()) {
        if (fillMode() && !testLanguage) FUseIni->write(sec, key, d.toStdString());
        return d;
    }
    return value;
}

void TBrelmMultiLanguageProvider::SetStringItem(const QString& Sec, const QString& Name, const QString& Val)
{
    if (!FUseIni) return;
    FUseIni->write(Sec.toStdString(), Name.toStdString(), Val.toStdString());
}

QString TBrelmMultiLanguageProvider::lookupForComponent(const QString& Sec, const QString& Name,
                                                        const QString& Def)
{
    // Unlike GetStringItem, cleanup applies here even when no file is open.
    if (!FUseIni) return FCleaupText ? BorkText(Def) : Def;
    return GetStringItem(Sec, Name, Def);
}

void TBrelmMultiLanguageProvider::LoadCompPropInfo(QObject* aCtrl, const QString& sec, const QString& prop)
{
    if (!aCtrl) return;
    const QString name = aCtrl->objectName();
    if (name.isEmpty()) return;  // no key can name it
    QString current;
    if (!readTextProperty(aCtrl, prop, current)) return;
    // A placeholder text equal to the component's name is not looked up.
    if (current == name) return;
    // The key is the object name plus the lower-case property, e.g. "btnOk.caption". The current
    // text is the default, so an absent key writes back the same text.
    const QString text = lookupForComponent(sec, name + QLatin1Char('.') + prop.toLower(), current);
    writeTextProperty(aCtrl, prop, text);
}

void TBrelmMultiLanguageProvider::CheckStringListProp(QObject* aCtrl, const QString& sec, const QString& prop)
{
    if (!aCtrl || aCtrl->objectName().isEmpty()) return;
    QStringList lines;
    if (!readLines(aCtrl, prop, lines) || lines.isEmpty()) return;
    // Each line n is keyed base + n, e.g. "cbMode.items0", "cbMode.items1", looked up with its
    // current text as the default.
    const QString base = aCtrl->objectName() + QLatin1Char('.') + prop.toLower();
    for (qsizetype n = 0; n < lines.size(); ++n)
        lines[n] = lookupForComponent(sec, base + QString::number(n), lines[n]);
    writeLines(aCtrl, prop, lines);
}

void TBrelmMultiLanguageProvider::LoadComponentInfo(QObject* aCtrl, const QString& sec)
{
    // Every step returns quietly when the component lacks that property, so all four can be tried
    // on any component.
    LoadCompPropInfo(aCtrl, sec, QStringLiteral("caption"));
    LoadCompPropInfo(aCtrl, sec, QStringLiteral("hint"));
    CheckStringListProp(aCtrl, sec, QStringLiteral("items"));
    CheckStringListProp(aCtrl, sec, QStringLiteral("lines"));
}

bool TBrelmMultiLanguageProvider::LoadCompPropInfoUpdate(QObject* aCtrl, const QString& prop,
                                                         const QString& val)
{
    return aCtrl && writeTextProperty(aCtrl, prop, val);
}

void TBrelmMultiLanguageProvider::LoadActions(const QList<QAction*>& Actions, const QString& Sec)
{
    // With no file open, actions are left untouched, cleanup mode included.
    if (!FUseIni) return;
    for (QAction* a : Actions) {
        if (!a || a->objectName().isEmpty()) continue;
        const QString name = a->objectName();
        QString caption, hint;
        readCaption(a, caption);
        readHint(a, hint);
        const QString newCaption = GetStringItem(Sec, name + QStringLiteral(".caption"), caption);
        // Texts are written back only when changed, so an unchanged hint is not recorded in the
        // hint properties.
        if (newCaption != caption) writeCaption(a, newCaption);
        const QString newHint = GetStringItem(Sec, name + QStringLiteral(".hint"), hint);
        if (newHint != hint) writeHint(a, newHint);
    }
}

void TBrelmMultiLanguageProvider::SaveActions(const QList<QAction*>& Actions, const QString& sec)
{
    if (!FUseIni) return;
    for (QAction* a : Actions) {
        if (!a || a->objectName().isEmpty()) continue;
        QString caption, hint;
        readCaption(a, caption);
        readHint(a, hint);
        // Stores the current texts. An action that shows only its own text stores an empty hint,
        // because readHint reports none.
        SetStringItem(sec, a->objectName() + QStringLiteral(".caption"), caption);
        SetStringItem(sec, a->objectName() + QStringLiteral(".hint"), hint);
    }
}

void TBrelmMultiLanguageProvider::LoadForWindow(QWidget* aForm, bool doCap)
{
    if (!aForm) return;
    // The form's object name is the section for every control on it.
    const QString sec = aForm->objectName();
    if (doCap) LoadCompPropInfo(aForm, sec, QStringLiteral("caption"));
    // Actions are translated first, so controls linked to them below copy already translated text.
    LoadActions(aForm->findChildren<QAction*>(), sec);

    for (QWidget* w : aForm->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        // Names starting with "qt_" belong to Qt's internal child widgets and are skipped.
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) || !isTranslatedKind(w)) continue;
        if (QAction* a = linkedAction(w)) {
            // A linked control takes the action's text and skips both the tag check and its own
            // key lookup.
            writeCaption(w, a->text());
            continue;
        }
        if (w->property(kTagProperty).toInt() >= 1000) continue;
        LoadComponentInfo(w, sec);
        // Builds keys like "tvList.header2.caption", with the current header text as the default.
        // The setter runs only when the text differs.
        auto header = [&](int n, const QString& current, auto&& set) {
            const QString key =
                name + QStringLiteral(".header") + QString::number(n) + QStringLiteral(".caption");
            const QString text = lookupForComponent(sec, key, current);
            if (text != current) set(forWidget(text));
        };
        if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
            // A tree's header item, or a table's header item for a column, may be null; those
            // columns are skipped.
            if (QTreeWidgetItem* h = tree->headerItem())
                for (int n = 0; n < tree->columnCount(); ++n)
                    header(n, h->text(n), [&](const QString& t) { h->setText(n, t); });
        } else if (auto* table = qobject_cast<QTableWidget*>(w)) {
            for (int n = 0; n < table->columnCount(); ++n)
                if (QTableWidgetItem* h = table->horizontalHeaderItem(n))
                    header(n, h->text(), [&](const QString& t) { h->setText(t); });
        }
    }
}

QString TBrelmMultiLanguageProvider::FlagPathForCode(const QString& aCode) const
{
    // The code comes from files and settings: only ASCII letters, digits,
    // "_" and "-" may name a file ("es_419", "pt-BR"), never a separator or a
    // dot, so it cannot climb out of the languages folder.
    if (aCode.isEmpty()) return {};
    // Each UTF-16 unit is checked. For example, "pt-BR" gives "<dir>/pt-BR.svg", while "../x" is
    // rejected at the first '.'.
    for (QChar c : aCode) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                        u == '_' || u == '-';
        if (!ok) return {};
    }
    // GetLanguages stored fLangsDir without a trailing slash, so exactly one '/' is added here.
    return fLangsDir + QLatin1Char('/') + aCode + QStringLiteral(".svg");
}

QByteArray TBrelmMultiLanguageProvider::getSVGFlagForCode(const QString& aCode) const
{
    const QString path = FlagPathForCode(aCode);
    const QFileInfo info(path);
    // An empty path, a path that is not a regular file, or a file over 1048576 bytes gives the
    // built-in flag.
    if (path.isEmpty() || !info.isFile() || info.size() > kMaxFlagSize) return FDefaultSVGFlag;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return FDefaultSVGFlag;
    // The read is capped at kMaxFlagSize even if the file grew after the size check.
    return f.read(kMaxFlagSize);
}

// ---------------------------------------------------------------------------

void LinkControlToAction(QWidget* control, QAction* action)
{
    // Storing a null action makes linkedAction find nothing, unless a tool button has a default
    // action.
    if (control) control->setProperty(kActionLinkProperty, QVariant::fromValue<QObject*>(action));
}

TBrelmMultiLanguageProvider* LangProvider()
{
    return globalProvider().get();
}

std::unique_ptr<TBrelmMultiLanguageProvider> InstallLangProvider(
    std::unique_ptr<TBrelmMultiLanguageProvider> provider)
{
    // The new provider becomes global, and the previous one, possibly null, goes back to the
    // caller, who now owns it. Passing nullptr removes the global provider.
    std::swap(globalProvider(), provider);
    return provider;
}

QString GetLangText(const QString& key, const QString& section, const QString& def)
{
    TBrelmMultiLanguageProvider* p = LangProvider();
    // The arguments are swapped into GetStringItem's order: section first, then key.
    return p ? p->GetStringItem(section, key, def) : def;
}

QString TranslationKey(const QString& value)
{
    // For example, "  Save File " becomes "save_file". Only the space character is replaced; tabs
    // inside stay.
    QString key = value.trimmed().toLower();
    key.replace(QLatin1Char(' '), QLatin1Char('_'));
    return key;
}

QString TranslateValue(const QString& value, const QString& section)
{
    return GetLangText(TranslationKey(value), section, value);
}

std::string GetLangTextUtf8(const std::string& key, const std::string& section, const std::string& def)
{
    // fromStdString decodes the bytes as UTF-8, and toStdString encodes the result the same way.
    return GetLangText(QString::fromStdString(key), QString::fromStdString(section),
                       QString::fromStdString(def))
        .toStdString();
}

std::string TranslateValueUtf8(const std::string& value, const std::string& section)
{
    return TranslateValue(QString::fromStdString(value), QString::fromStdString(section)).toStdString();
}

QString GetLanguagesFolder()
{
    // The trailing '/' is removed again by GetLanguages before it stores the folder.
    return QString::fromStdString(plat::executableDir()) + QStringLiteral("/languages/");
}

}  // namespace velmora
