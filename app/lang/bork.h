// The pseudo-language of the translators' aid: every word of a text rewritten
// by a fixed set of letter rules, so untranslated texts stand out on screen.
#pragma once

#include <QString>

namespace velmora {

QString BorkText(const QString& text);

}  // namespace velmora
