// eID card data documents for the tests, built in code: made-up people in
// the card's own forms (birth dates as "15 MAAR 1980" or "09.11.1989",
// genders M/V/F/W) and a small JPEG photo made at test time.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace eid_docs {

struct El {
    std::string label;
    std::string value;
    bool raw = false;
    bool hex = false;
};

inline nlohmann::ordered_json elements(const std::vector<El>& els)
{
    nlohmann::ordered_json a = nlohmann::ordered_json::array();
    for (const El& e : els)
        a.push_back({{"label", e.label}, {"value", e.value}, {"hex", e.hex}, {"raw", e.raw}});
    return a;
}

// A JPEG of w x h pixels.
inline QByteArray jpegBytes(int w = 40, int h = 50)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return bytes;
}

// Base64, optionally broken into CR LF lines of 76 as cards may give it.
inline std::string base64(const QByteArray& bytes, bool lines)
{
    std::string text = bytes.toBase64().toStdString();
    if (!lines) return text;
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 76) out += text.substr(i, 76) + "\r\n";
    return out;
}

struct Person {
    std::string first = "Anna Maria";
    std::string last = "Voorbeeld";
    std::string birth = "15 MAAR 1980";
    std::string gender = "V";
    std::string number = "80031512361";
    bool withBirth = true;
    bool withGender = true;
    std::string photo = base64(jpegBytes(), true);
};

// A card with "id", "address" and "photo" arrays, like the library sends.
inline std::string card(const Person& p)
{
    std::vector<El> id = {{"card_number", "591000123456"},
                          {"chip_number", "A0B1C2D30001A1B2C3D4E5F601020304", false, true},
                          {"validity_begin_date", "12.06.2019"},
                          {"validity_end_date", "12.06.2029"},
                          {"issuing_municipality", "Gent"},
                          {"national_number", p.number},
                          {"surname", p.last},
                          {"firstnames", p.first},
                          {"nationality", "Belg"},
                          {"location_of_birth", "Gent"},
                          {"document_type", "1"}};
    if (p.withBirth) id.push_back({"date_of_birth", p.birth});
    if (p.withGender) id.push_back({"gender", p.gender});
    nlohmann::ordered_json doc;
    doc["id"] = elements(id);
    doc["address"] = elements({{"address_street_and_number", "Kerkstraat 1"},
                               {"address_zip", "9000"},
                               {"address_municipality", "Gent"}});
    if (!p.photo.empty()) doc["photo"] = elements({{"PHOTO_FILE", p.photo, true, false}});
    return doc.dump(2);
}

}  // namespace eid_docs
