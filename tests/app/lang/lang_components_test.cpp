/*
 * Builds a Qt form whose object names serve as language keys, writes a small language file into a
 * per-test folder, and checks how TBrelmMultiLanguageProvider translates whole forms, single
 * components and named properties from it. The Form struct owns every widget through its QWidget
 * root. The fixture's provider() helper writes a.lng, constructs the provider on that folder and
 * selects a code, so each test starts from a freshly listed file. The tests cover skipped
 * components, actions translated before the controls linked to them, file text shown as plain
 * text, the test and pseudo languages, and writing action texts back.
 */
#include <gtest/gtest.h>

#include "tests/support/qstring_print.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/lang/uBrelmMultiLanguageProvider.h"

namespace fs = std::filesystem;

namespace {

// A small settings-like form whose component names are the language keys.
struct Form {
    // Root of the form: the layout and both QActions are parented to it, so destroying it frees
    // everything the raw pointers below refer to. Those pointers are only handles and own nothing.
    std::unique_ptr<QWidget> form = std::make_unique<QWidget>();
    QTabWidget* tabs = nullptr;
    QWidget* tabGeneral = nullptr;
    QLabel* lblDevice = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* lblTagged = nullptr;
    QLabel* lblMarkup = nullptr;
    QCheckBox* chkShowPhoto = nullptr;
    QGroupBox* gbChecks = nullptr;
    QComboBox* cmbRange = nullptr;
    QListWidget* lstItems = nullptr;
    QPlainTextEdit* memo = nullptr;
    QPushButton* btnLinked = nullptr;
    QToolButton* tbSave = nullptr;
    QTreeWidget* lvList = nullptr;
    QTableWidget* grid = nullptr;
    QAction* acClose = nullptr;
    QAction* acSave = nullptr;

    Form()
    {
        form->setObjectName("FrmSettings");
        form->setWindowTitle("Instellingen");
        auto* layout = new QVBoxLayout(form.get());  // widgets below are owned by the form
        tabs = new QTabWidget;
        tabGeneral = new QWidget;
        tabGeneral->setObjectName("tabGeneral");
        tabs->addTab(tabGeneral, "Algemeen");
        layout->addWidget(tabs);
        // Sets the object name the provider uses as the key prefix, so "lblDevice" finds
        // lblDevice.caption, and adds the widget to the layout. The widget comes back with its own
        // type so it can be assigned to the typed member.
        auto add = [&](auto* w, const char* name) {
            w->setObjectName(name);
            layout->addWidget(w);
            return w;
        };
        lblDevice = add(new QLabel("Scanner Apparaat:"), "lblDevice");
        lblDevice->setToolTip("Kies een scanner");
        // The caption equals the object name, and the test expects such a label to keep its text
        // even though the file holds a Label6.caption entry.
        Label6 = add(new QLabel("Label6"), "Label6");
        lblTagged = add(new QLabel("Vast"), "lblTagged");
        // The tag property of 1000 marks this label to be left alone, so the file's
        // lblTagged.caption is expected not to apply.
        lblTagged->setProperty("tag", 1000);
        lblMarkup = add(new QLabel("Tekst"), "lblMarkup");
        chkShowPhoto = add(new QCheckBox("Toon foto van Chip"), "chkShowPhoto");
        gbChecks = add(new QGroupBox(" Controles "), "gbChecks");
        cmbRange = add(new QComboBox, "cmbRange");
        cmbRange->addItems({"Laatste 7 dagen", "Laatste 30 dagen", "Aangepast"});
        lstItems = add(new QListWidget, "lstItems");
        lstItems->addItems({"een", "twee"});
        memo = add(new QPlainTextEdit("regel een\nregel twee"), "memo");
        // The actions are parented to the form but not added to the layout, so they are owned by
        // it without taking a place on screen.
        acClose = new QAction("Sluiten", form.get());
        acClose->setObjectName("acClose");
        acSave = new QAction("Opslaan", form.get());
        acSave->setObjectName("acSave");
        acSave->setToolTip("Bewaar");
        btnLinked = add(new QPushButton("Sluiten"), "btnLinked");
        // Links the button to acClose. After translation the button shows the action's caption,
        // and its own btnLinked.caption entry is expected to be ignored.
        velmora::LinkControlToAction(btnLinked, acClose);
        tbSave = add(new QToolButton, "tbSave");
        // A tool button with a default action takes its text from that action, so it is expected
        // to read Save once acSave is translated.
        tbSave->setDefaultAction(acSave);
        lvList = add(new QTreeWidget, "lvList");
        lvList->setHeaderLabels({"Naam", "Waarde"});
        grid = add(new QTableWidget(1, 2), "grid");
        grid->setHorizontalHeaderLabels({"Kolom", "Rij"});
    }
};

// Language file in the provider's INI form: a [languageinfo] section with displayname and code,
// then one section named after the form's object name with keys of the form component.property.
// Indexed keys such as items0 or lines1 address single entries of a list, and [#13] stands for a
// line break. A quoted value keeps its surrounding blanks, as gbChecks shows.
const char kLanguageFile[] =
    "[languageinfo]\n"
    "displayname=English\n"
    "code=en_UK\n"
    "[FrmSettings]\n"
    "FrmSettings.caption=Settings\n"
    "tabGeneral.caption=General\n"
    "lblDevice.caption=Scanner device:\n"
    "lblDevice.hint=<img src='x'>Pick one\n"
    "Label6.caption=must not be used\n"
    "lblTagged.caption=must not be used\n"
    "lblMarkup.caption=<b>not bold</b>[#13]second line\n"
    "chkShowPhoto.caption=Show chip photo\n"
    "gbChecks.caption=\" Checks \"\n"
    "cmbRange.items0=Last 7 days\n"
    "cmbRange.items2=Custom\n"
    "lstItems.items1=two\n"
    "memo.lines1=line two\n"
    "acClose.caption=Close\n"
    "acSave.caption=Save\n"
    "acSave.hint=Store it\n"
    "btnLinked.caption=must not be used\n"
    "lvList.header1.caption=Value\n"
    "grid.header0.caption=Column\n";

// Gives each test its own folder under BRELM_TEST_HOME, named after the test and emptied in SetUp,
// so files from an earlier run are never listed.
class LangComponentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::string(std::getenv("BRELM_TEST_HOME")) + "/comp/" + info->name();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    // Writes the text as a.lng, builds a provider that lists the folder, and selects the code. A
    // result of 0 is the index of the one listed file, so a failure here means the text was not
    // accepted as a language file.
    std::unique_ptr<velmora::TBrelmMultiLanguageProvider> provider(const std::string& text,
                                                                   const char* code = "en_UK")
    {
        // Binary mode keeps the \n line ends exactly as written. trunc replaces the a.lng left by
        // an earlier call in the same test, as TextsFromFilesAreNeverMarkup relies on.
        std::ofstream(dir_ + "/a.lng", std::ios::binary | std::ios::trunc) << text;
        auto p = std::make_unique<velmora::TBrelmMultiLanguageProvider>(QString::fromStdString(dir_));
        EXPECT_EQ(p->SetLangFromCode(code), 0);
        return p;
    }
    std::string dir_;
};

}  // namespace

// Translates the whole form with doCap true, which also takes the window title from
// FrmSettings.caption.
TEST_F(LangComponentsTest, WholeFormIsTranslatedByComponentName)
{
    auto p = provider(kLanguageFile);
    Form f;
    p->LoadForWindow(f.form.get(), true);

    EXPECT_EQ(f.form->windowTitle(), "Settings");
    EXPECT_EQ(f.tabs->tabText(0), "General");
    EXPECT_EQ(f.lblDevice->text(), "Scanner device:");
    EXPECT_EQ(f.chkShowPhoto->text(), "Show chip photo");
    EXPECT_EQ(f.gbChecks->title(), " Checks ");
    // The file has only items0 and items2 for this combo box, so item 1 keeps its Dutch text.
    EXPECT_EQ(f.cmbRange->itemText(0), "Last 7 days");
    EXPECT_EQ(f.cmbRange->itemText(1), "Laatste 30 dagen") << "untranslated line keeps its text";
    EXPECT_EQ(f.cmbRange->itemText(2), "Custom");
    EXPECT_EQ(f.lstItems->item(1)->text(), "twee") << "list boxes are not among the kinds a form translates";
    // Only header1 is in the file, so column 0 keeps Naam.
    EXPECT_EQ(f.lvList->headerItem()->text(0), "Naam");
    EXPECT_EQ(f.lvList->headerItem()->text(1), "Value");
    EXPECT_EQ(f.grid->horizontalHeaderItem(0)->text(), "Column");

    // Placeholders and tagged controls are left alone.
    EXPECT_EQ(f.Label6->text(), "Label6");
    EXPECT_EQ(f.lblTagged->text(), "Vast");
    // Actions first, then controls linked to them take the action's caption.
    EXPECT_EQ(f.acClose->text(), "Close");
    EXPECT_EQ(f.acClose->toolTip(), "Close") << "no hint of its own: the tool tip follows the text";
    EXPECT_EQ(f.acSave->text(), "Save");
    EXPECT_EQ(f.acSave->toolTip(), "Store it");
    EXPECT_EQ(f.btnLinked->text(), "Close");
    EXPECT_EQ(f.tbSave->text(), "Save");
}

// File text set on a label is forced to Qt::PlainText, so the tags are shown literally. Here [#13]
// becomes a single \n, whereas GetStringItem returns \r\n for it.
TEST_F(LangComponentsTest, TextsFromFilesAreNeverMarkup)
{
    auto p = provider(kLanguageFile);
    Form f;
    p->LoadComponentInfo(f.lblMarkup, "FrmSettings");
    EXPECT_EQ(f.lblMarkup->textFormat(), Qt::PlainText);
    EXPECT_EQ(f.lblMarkup->text(), "<b>not bold</b>\nsecond line");

    p->LoadComponentInfo(f.lblDevice, "FrmSettings");
    EXPECT_EQ(f.lblDevice->textFormat(), Qt::PlainText);
    // Qt can show a tool tip as rich text, so the hint is expected to arrive HTML-escaped, with
    // &lt;img in place of a real tag.
    const QString tip = f.lblDevice->toolTip();
    EXPECT_FALSE(tip.contains("<img")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("&lt;img")) << tip.toStdString();
    // Translating again reads the hint back as the plain text it was.
    auto other = provider("[languageinfo]\ndisplayname=X\ncode=en_UK\n");
    other->LoadComponentInfo(f.lblDevice, "FrmSettings");
    EXPECT_EQ(f.lblDevice->toolTip(), tip);
}

TEST_F(LangComponentsTest, SingleComponentsAndProperties)
{
    auto p = provider(kLanguageFile);
    Form f;
    // memo.lines1 replaces only the second line of the plain text edit. The first line stays as it
    // was.
    p->LoadComponentInfo(f.memo, "FrmSettings");
    EXPECT_EQ(f.memo->toPlainText(), "regel een\nline two");
    // A single-component call does translate the list box, replacing row 1 from lstItems.items1,
    // though a whole-form load skips list boxes.
    p->LoadComponentInfo(f.lstItems, "FrmSettings");
    EXPECT_EQ(f.lstItems->item(0)->text(), "een");
    EXPECT_EQ(f.lstItems->item(1)->text(), "two");
    // A lower-case section and a capitalised property still find FrmSettings and
    // chkShowPhoto.caption.
    p->LoadCompPropInfo(f.chkShowPhoto, "frmsettings", "Caption");
    EXPECT_EQ(f.chkShowPhoto->text(), "Show chip photo") << "section and property ignore case";
    // CheckStringListProp reads the indexed items entries of a string-list property for one
    // component.
    p->CheckStringListProp(f.cmbRange, "FrmSettings", "items");
    EXPECT_EQ(f.cmbRange->itemText(2), "Custom");

    // LoadCompPropInfoUpdate is static and sets a property from the given text without any file.
    // It returns false for an unknown property name or a null component.
    EXPECT_TRUE(
        velmora::TBrelmMultiLanguageProvider::LoadCompPropInfoUpdate(f.chkShowPhoto, "caption", "Direct"));
    EXPECT_EQ(f.chkShowPhoto->text(), "Direct");
    EXPECT_TRUE(velmora::TBrelmMultiLanguageProvider::LoadCompPropInfoUpdate(f.lblDevice, "hint", "Tip"));
    EXPECT_EQ(f.lblDevice->toolTip(), "Tip");
    EXPECT_FALSE(velmora::TBrelmMultiLanguageProvider::LoadCompPropInfoUpdate(f.memo, "nosuchprop", "x"));
    EXPECT_FALSE(velmora::TBrelmMultiLanguageProvider::LoadCompPropInfoUpdate(nullptr, "caption", "x"));
    p->LoadComponentInfo(nullptr, "FrmSettings");  // no crash
}

// t_T is the test language: texts missing from its file are wrapped in ### markers, while entries
// it does hold are used as they are.
TEST_F(LangComponentsTest, TestLanguageAndPseudoLanguageOnComponents)
{
    auto t = provider(
        "[languageinfo]\ndisplayname=Test\ncode=t_T\n[FrmSettings]\nchkShowPhoto.caption=Photo\n", "t_T");
    Form f;
    // doCap false leaves the window title untouched.
    t->LoadForWindow(f.form.get(), false);
    EXPECT_EQ(f.form->windowTitle(), "Instellingen") << "no caption without doCap";
    EXPECT_EQ(f.lblDevice->text(), "### Scanner Apparaat: ###");
    EXPECT_EQ(f.chkShowPhoto->text(), "Photo");

    // With no file open only the pseudo-language changes components.
    velmora::TBrelmMultiLanguageProvider none(QString::fromStdString(dir_ + "/empty"));
    Form g;
    none.LoadForWindow(g.form.get(), true);
    EXPECT_EQ(g.chkShowPhoto->text(), "Toon foto van Chip");
    // SetCleaupText(true) switches on the pseudo-language, which rewrites component text by
    // BorkText's rules. The caption has no final full stop, so it ends with a blank rather than
    // Bork!.
    none.SetCleaupText(true);
    none.LoadComponentInfo(g.chkShowPhoto, "FrmSettings");
    EXPECT_EQ(g.chkShowPhoto->text(), "Tuun futu fun Cheep ");
    // Actions are translated only from an open file.
    none.LoadActions({g.acClose}, "FrmSettings");
    EXPECT_EQ(g.acClose->text(), "Sluiten");
}

TEST_F(LangComponentsTest, SaveActionsWritesTheirTexts)
{
    auto p = provider("[languageinfo]\ndisplayname=English\ncode=en_UK\n");
    Form f;
    // SaveActions writes each action's caption and tool tip into the open file under the given
    // section, as acClose.caption and acSave.hint. GetStringItem then reads them back, again
    // without regard to the section's case.
    p->SaveActions({f.acClose, f.acSave}, "FrmMainVelmora");
    EXPECT_EQ(p->GetStringItem("FrmMainVelmora", "acClose.caption", "-"), "Sluiten");
    EXPECT_EQ(p->GetStringItem("frmmainvelmora", "acSave.hint", "-"), "Bewaar");
}
