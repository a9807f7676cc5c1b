// Language provider: every user-visible text has a built-in Dutch wording in
// the code; a language file ("*.lng" in the folder "languages" beside the
// program) may replace it. Texts are looked up by section and key; forms and
// actions are translated by their component names (QObject::objectName()).
//
// Language files are INI text: "[section]", "key=value"; section and key names
// match without regard to letter case; values are UTF-8 and "[#13]" in a value
// is a line break (CR LF). Section "languageinfo" holds "displayname" and
// "code"; a file lacking either is not listed.
//
// Main thread only.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>
class QAction;
class QObject;
class QWidget;

namespace velmora {

class TLangIniFile;
class TBrelmMultiLanguageProvider;

// sender, display name, code, file
using TLangProviderChangeEvent =
    std::function<void(TBrelmMultiLanguageProvider* sender, const QString& sDisplay, const QString& sCode,
                       const QString& sFile)>;

class TBrelmMultiLanguageProvider {
public:
    // Lists the default folder (GetLanguagesFolder) and selects "en_UK".
    TBrelmMultiLanguageProvider();
    // The same with another folder to list (tests, tools).
    explicit TBrelmMultiLanguageProvider(const QString& languagesDir);
    ~TBrelmMultiLanguageProvider();
    TBrelmMultiLanguageProvider(const TBrelmMultiLanguageProvider&) = delete;
    TBrelmMultiLanguageProvider& operator=(const TBrelmMultiLanguageProvider&) = delete;

    // Rebuilds the list from sByDir, or from the default folder when empty
    // (created when missing). Files are taken in name order.
    void GetLanguages(const QString& sByDir = QString());
    int LangCount() const;
    // Entry index split into code, display name and file; false for an index
    // out of range.
    bool LanguageInfo(int index, QString& sCode, QString& sDisplay, QString& sFile) const;
    // Loads the first entry whose code equals wC exactly and gives its index;
    // otherwise loads the last "en_UK" entry (or nothing) and gives -1.
    int SetLangFromCode(const QString& wC);

    // Loading a language file (an empty path loads nothing: built-in texts).
    void SetLangFile(const QString& path);
    QString LangFile() const { return FLangFile; }
    QString LangCode() const { return fLangCode; }
    QString LangDisplay() const { return fLangDisp; }

    void SetOnChange(TLangProviderChangeEvent handler) { FOnChange = std::move(handler); }
    bool CleaupText() const { return FCleaupText; }
    void SetCleaupText(bool value);

    // The text under Sec/Name, Def being the built-in text.
    QString GetStringItem(const QString& Sec, const QString& Name, const QString& Def);
    // Writes Val into the open file; nothing when no file is open.
    void SetStringItem(const QString& Sec, const QString& Name, const QString& Val);

    // Component translation; sec is the section (the form's name).
    // "caption": label/button text, group-box title, tab text of a tab page,
    // action text, window title, or a "caption" property of our own controls;
    // "hint": the tool tip; "items": combo-box/list-widget lines; "lines": the
    // lines of a plain-text editor.
    void LoadComponentInfo(QObject* aCtrl, const QString& sec);
    void LoadCompPropInfo(QObject* aCtrl, const QString& sec, const QString& prop);
    void CheckStringListProp(QObject* aCtrl, const QString& sec, const QString& prop);
    // Sets text property prop of aCtrl to val when it has one; false if not.
    static bool LoadCompPropInfoUpdate(QObject* aCtrl, const QString& prop, const QString& val);
    void LoadActions(const QList<QAction*>& Actions, const QString& Sec);
    void SaveActions(const QList<QAction*>& Actions, const QString& sec);
    // The whole form: its caption (doCap), its actions, then its labels,
    // buttons, check boxes, combo boxes, tab pages, group boxes and list
    // headers. A control linked to an action (LinkControlToAction) takes the
    // action's caption; a control with the property "tag" >= 1000 is left.
    void LoadForWindow(QWidget* aForm, bool doCap);

    // The content of "<code>.svg" in the languages folder, else the built-in
    // flag. Only codes made of letters and "_" name a file.
    QByteArray getSVGFlagForCode(const QString& aCode) const;
    // The flag file for a code, or "" when the code may not name a file.
    QString FlagPathForCode(const QString& aCode) const;

private:
    QString lookupForComponent(const QString& Sec, const QString& Name, const QString& Def);

    struct TLangEntry {
        QString display, code, file;
    };
    std::vector<TLangEntry> fLangs;  // one per usable file, in name order
    QString fLangsDir;               // the folder listed last
    QString fLangCode = QStringLiteral("en_UK");
    QString fLangDisp;
    bool FCleaupText = false;
    TLangProviderChangeEvent FOnChange;
    QString FLangFile;
    std::unique_ptr<TLangIniFile> FUseIni;
    QByteArray FDefaultSVGFlag;
};

// Marks a widget as linked to an action: on translation it takes the
// action's caption.
void LinkControlToAction(QWidget* control, QAction* action);

// The program-wide provider (nullptr until installed). The start-up installs
// it first and removes it last; the previous one is given back.
TBrelmMultiLanguageProvider* LangProvider();
std::unique_ptr<TBrelmMultiLanguageProvider> InstallLangProvider(
    std::unique_ptr<TBrelmMultiLanguageProvider> provider);

// GetStringItem of the global provider; the built-in text when none exists.
// Note the order: key, then section.
QString GetLangText(const QString& key, const QString& section, const QString& def);
// The key a value is translated by: trimmed, lower case, blanks as "_".
QString TranslationKey(const QString& value);
// The text of TranslationKey(value); built-in text = value.
QString TranslateValue(const QString& value, const QString& section);
// The same for UTF-8 texts (callers outside Qt).
std::string GetLangTextUtf8(const std::string& key, const std::string& section, const std::string& def);
std::string TranslateValueUtf8(const std::string& value, const std::string& section);
// The program's folder + "/languages/".
QString GetLanguagesFolder();

}  // namespace velmora
