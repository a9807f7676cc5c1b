// The look of the main window's states and the word for a gender, apart
// from any window: each state's colours (the text colours follow from the
// background) and the language's text of a gender code.
#pragma once

#include <QColor>
#include <QString>
#include <map>
#include <string>

namespace velmora {

struct TStateInfo {
    std::string id;
    QColor col1;        // background
    QColor col2;        // close button
    QColor colText;     // texts
    QColor colTextInv;  // outlines and the photo's edge
};

// The text colours follow from the background: light text on a dark one.
TStateInfo MakeStateInfo(const std::string& id, const QColor& col1, const QColor& col2);
// The six states; "waiting" derives from the system button-face colour.
std::map<std::string, TStateInfo> BuildStateTable(const QColor& buttonFace);

// The language text of a gender code (section "gender"): its key and its
// built-in word, for M, F (any case) or anything else.
struct TGenderKey {
    QString key;
    QString builtIn;
};
TGenderKey GenderKey(const std::string& gender);
// That text in the program's language.
QString GenderText(const std::string& gender);

}  // namespace velmora
