#include "app/lang/bork.h"

namespace velmora {

namespace {

// TAB, LF, CR, blank and printable ASCII that is neither letter nor digit end
// a word; characters from 128 up never do.
bool isSeparator(QChar c)
{
    const char16_t u = c.unicode();
    if (u == '\t' || u == '\n' || u == '\r' || u == ' ') return true;
    if (u < 33 || u > 126) return false;
    return !((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'));
}

// Appends the word's pseudo-language form to out. The word is a view and the
// letter rules compare in place: no string is made per letter, so a long text
// costs one growing result and nothing else.
void borkWord(QStringView w, QString& out)
{
    if (w.compare(QLatin1String("bork"), Qt::CaseInsensitive) == 0) {
        out += w;
        return;
    }
    const qsizetype n = w.size();
    auto at = [&](qsizetype i, const char* text) {
        const QLatin1String s(text);
        return i + s.size() <= n && w.sliced(i, s.size()) == s;
    };
    bool iDone = false;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = w[i];
        const bool first = i == 0;
        const bool last = i == n - 1;
        if (first && c == u'e') {
            out += u'i';
        } else if (first && c == u'E') {
            out += u'I';
        } else if (first && c == u'o') {
            out += QLatin1String("oo");
        } else if (first && c == u'O') {
            out += QLatin1String("Oo");
        } else if (!first && at(i, "ew")) {
            out += QLatin1String("oo");
            i += 2;
            continue;
        } else if (!first && c == u'e' && last) {
            out += QLatin1String("e-a");
        } else if (!first && c == u'f') {
            out += QLatin1String("ff");
        } else if (!first && at(i, "ir")) {
            out += QLatin1String("ur");
            i += 2;
            continue;
        } else if (!first && c == u'i' && !iDone) {
            out += QLatin1String("ee");
            iDone = true;
        } else if (!first && at(i, "ow")) {
            out += QLatin1String("oo");
            i += 2;
            continue;
        } else if (!first && c == u'o') {
            out += u'u';
        } else if (!first && at(i, "tion")) {
            out += QLatin1String("shun");
            i += 4;
            continue;
        } else if (!first && c == u'u') {
            out += QLatin1String("oo");
        } else if (!first && c == u'U') {
            out += QLatin1String("Oo");
        } else if (at(i, "An")) {
            out += QLatin1String("Un");
            i += 2;
            continue;
        } else if (at(i, "Au")) {
            out += QLatin1String("Oo");
            i += 2;
            continue;
        } else if (c == u'A' && i + 1 < n && w[i + 1].isLetter()) {
            out += u'E';
        } else if (at(i, "an")) {
            out += QLatin1String("un");
            i += 2;
            continue;
        } else if (at(i, "au")) {
            out += QLatin1String("oo");
            i += 2;
            continue;
        } else if (c == u'a' && last) {
            out += u'e';
        } else if (i == n - 2 && at(i, "en")) {
            out += QLatin1String("ee");
            i += 2;
            continue;
        } else if (i == n - 2 && at(i, "th")) {
            out += u't';
            i += 2;
            continue;
        } else if (at(i, "the")) {
            out += QLatin1String("zee");
            i += 3;
            continue;
        } else if (at(i, "The")) {
            out += QLatin1String("Zee");
            i += 3;
            continue;
        } else if (c == u'v') {
            out += u'f';
        } else if (c == u'V') {
            out += u'F';
        } else if (c == u'w') {
            out += u'v';
        } else if (c == u'W') {
            out += u'V';
        } else {
            out += c;
        }
        ++i;
    }
}

}  // namespace

QString BorkText(const QString& text)
{
    QString out;
    QChar lastSeparator;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && !isSeparator(text[end])) ++end;
        borkWord(QStringView(text).sliced(start, end - start), out);
        if (end < n) {
            lastSeparator = text[end];
            out += lastSeparator;
            start = end + 1;
        } else {
            // A last word without separator gets a blank, which is then the
            // last separator.
            lastSeparator = u' ';
            out += lastSeparator;
            start = end;
        }
    }
    if (lastSeparator == u'.') out += QLatin1String(" Bork!");
    return out;
}

}  // namespace velmora
