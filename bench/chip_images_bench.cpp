// bench_chip_images: JPEG 2000 chip pictures, first through the picture
// sandbox's decoder in-process (sorvane::decodeJpeg2000), each decoded in a
// forked child of its own so that its time and peak memory
// stand alone (and a stream that would run for minutes or exhaust memory is
// stopped at a time limit and a memory cap, not the benchmark).
//
// Two tables:
//  - hostile codestreams, a few hundred bytes each, that declare work for
//    seconds to minutes and hundreds of megabytes to gigabytes: small
//    code-blocks and precincts, huge pictures, many tiles x layers,
//    progression changes, too many resolution levels; in the main header and
//    in first and later tile-part headers; bare and in a JP2 file. Each must
//    be refused or decode within 1 s (or 10x the plain face) and 200 MB;
//  - a 480 x 640 colour face encoded by OpenJPEG's own encoder (opj_compress)
//    in the ways real encoders do: layers, code-block sizes, precincts,
//    tiles, progression orders, reversible and irreversible. Each must
//    decode.
//  - the read's path: each hostile class (high-throughput blocks, a JP2
//    palette, a short codestream box with a tile-part after it, bit-planes
//    and coding passes, many pictures in one data group) bare, in a JP2
//    file, in a DG2 and in a DG7, and the real encodings (16 x 16 precincts
//    among them), through the chip library's picture holder as a read
//    decodes it: in the helper process, within the group and read budgets.
//    Printed: time, the peak memory of the library's process and of the
//    helper. Each hostile input must be refused or ended within 1 s a
//    picture and 3 s a data group, the helper within 256 MB, the library's
//    process never over 300 MB; each real encoding must decode;
//  - a read whose every picture is slow: four face data groups of four
//    pictures, each picture run to its own limit by a helper that never
//    answers (the tests' misbehaving helper, beside this program); all the
//    read's pictures together must end within its 6 s;
//  - the JPEG 2000 header walk alone on streams that repeat coding styles
//    (thousands of COD and COC segments in the main header and in
//    tile-parts, over up to 1024 tiles, up to 1 MB): each within 50 ms, the
//    main header's styles near the walk's bound with 72,000 tile-part COD
//    segments within 25 ms;
//  - the cost of the helper process for a plain face against the
//    in-process decode, measured in the same run (goal: within 15 ms).
// Exit status 0 when all hold.
//
// Usage: bench_chip_images [--timeout seconds] [--memory-cap MB] [--tile-data bytes]
//        bench_chip_images --write-seeds fuzz/corpus/chip_images
//          (writes the hostile streams as the fuzz target's seeds)
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chip_reading/icao/ICAODG2File.h"
#include "chip_reading/icao/ICAODG7File.h"
#include "chip_reading/image/ImageInfo.h"
#include "picture_sandbox/jpeg2000_limits.h"
#include "picture_sandbox/picture_decoders.h"
#include "picture_sandbox/picture_process.h"
#include "tests/chip_reading/support/image_fixtures.h"

using chipfix::Bytes;
using chipfix::J2kCoding;
using chipfix::J2kHeaderLayout;
using chipfix::J2kTilePart;

namespace {

constexpr double kHostileMs = 1000;
constexpr double kHostileMb = 200;

struct Stream {
    std::string name;
    Bytes data;
    std::string seed;  // its fuzz seed's file name; none for the streams at the limits
};

struct Outcome {
    enum Kind { decoded, refused, killed } kind = killed;
    double ms = 0;
    double peakMb = 0;
    std::string text;  // the refusal, or how the child ended
};

long statusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n + 1);
    return 0;
}

// Decodes in a child: time, the peak resident memory it added, the result.
// What a measuring child wrote on its pipe, once it has ended (reaped; its
// wait status in status).
std::string childLine(int fds[2], pid_t pid, int& status)
{
    close(fds[1]);
    std::string text;
    char buf[512];
    ssize_t got;
    while ((got = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(got));
    close(fds[0]);
    waitpid(pid, &status, 0);
    return text;
}

Outcome decodeInChild(const Bytes& data, int timeoutSeconds, long memoryCapMb)
{
    int fds[2];
    if (pipe(fds) != 0) return {Outcome::killed, 0, 0, "pipe failed"};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const rlimit cap{static_cast<rlim_t>(memoryCapMb) << 20, static_cast<rlim_t>(memoryCapMb) << 20};
        setrlimit(RLIMIT_AS, &cap);
        alarm(static_cast<unsigned>(timeoutSeconds));
        const long before = statusKb("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        const sorvane::TDecodedImage img = sorvane::decodeJpeg2000(data);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const double mb = static_cast<double>(statusKb("VmHWM:") - before) / 1024.0;
        char line[512];
        const bool ok = img.result != sorvane::TImageDecodeResult::failed;
        const int n = std::snprintf(
            line, sizeof line, "%d %.3f %.1f %s", ok ? 1 : 0, ms, mb,
            ok ? (std::to_string(img.bitmap.width) + "x" + std::to_string(img.bitmap.height)).c_str()
               : img.error.c_str());
        (void)!write(fds[1], line, static_cast<std::size_t>(std::max(n, 0)));
        _exit(0);
    }
    int status = 0;
    const std::string text = childLine(fds, pid, status);
    Outcome out;
    if (WIFSIGNALED(status) || text.empty()) {
        out.kind = Outcome::killed;
        out.text = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM
                       ? "stopped after " + std::to_string(timeoutSeconds) + " s"
                       : "ended abnormally (memory cap " + std::to_string(memoryCapMb) + " MB?)";
        out.ms = WTERMSIG(status) == SIGALRM ? timeoutSeconds * 1000.0 : 0;
        return out;
    }
    int ok = 0;
    int used = 0;
    std::sscanf(text.c_str(), "%d %lf %lf %n", &ok, &out.ms, &out.peakMb, &used);
    out.kind = ok ? Outcome::decoded : Outcome::refused;
    out.text = text.substr(static_cast<std::size_t>(used));
    return out;
}

// Tile data of each tile-part: zeros, read as empty packets.
uint32_t kTileDataBytes = 2;

// The hostile table: each stream bare and in a JP2 file.
std::vector<Stream> hostileStreams()
{
    // Resolution levels - 1, log2 of the code-block size and of the
    // precinct size (15: none declared), layers.
    const J2kCoding plain{5, 6, 15, 1};
    const J2kCoding tiny{5, 2, 1, 1};
    using chipfix::j2kPicture;
    using chipfix::withParts;
    const auto part = [](std::optional<J2kCoding> cod, std::optional<J2kCoding> coc, uint16_t changes = 0) {
        return chipfix::j2kTilePart(cod, coc, changes);
    };
    const J2kHeaderLayout face = j2kPicture(480, 640, 3, plain);
    struct Hostile {
        std::string seed;
        std::string name;
        J2kHeaderLayout header;
    };
    std::vector<Hostile> hostile;
    hostile.push_back({"blocks_main_cod", "480x640 colour, 4x4 blocks, 2x2 precincts (main COD)",
                       j2kPicture(480, 640, 3, tiny)});
    {
        J2kHeaderLayout s = face;
        s.coc = tiny;
        hostile.push_back({"blocks_main_coc", "480x640 colour, 4x4 blocks, 2x2 precincts (main COC)", s});
    }
    hostile.push_back({"blocks_first_part_cod",
                       "480x640 colour, 4x4 blocks, 2x2 precincts (1st tile-part COD)",
                       withParts(face, {part(tiny, std::nullopt)})});
    hostile.push_back({"blocks_later_part_coc",
                       "480x640 colour, 4x4 blocks, 2x2 precincts (later tile-part COC)",
                       withParts(face, {part(std::nullopt, std::nullopt), part(std::nullopt, tiny)})});
    hostile.push_back(
        {"precincts_4096", "4096x4096 grey, 2x2 precincts", j2kPicture(4096, 4096, 1, {5, 6, 1, 1})});
    hostile.push_back({"pixels_4096_4comp", "4096x4096, 4 components", j2kPicture(4096, 4096, 4, plain)});
    {
        J2kHeaderLayout s = j2kPicture(1024, 1024, 1, {5, 6, 15, 65535});
        s.tileSize = 32;
        s.parts = chipfix::everyTile(s);
        hostile.push_back({"tiles_x_layers", "1024 tiles x 65535 layers (a tile-part each)", s});
    }
    {
        J2kHeaderLayout s = j2kPicture(480, 640, 3, {5, 6, 15, 65535});
        s.progressionChanges = 31;
        hostile.push_back({"poc_main", "65535 layers x 31 progression changes (main POC)", s});
    }
    hostile.push_back({"poc_later_part", "65535 layers x 31 progression changes (later tile-part POC)",
                       withParts(j2kPicture(480, 640, 3, {5, 6, 15, 65535}),
                                 {part(std::nullopt, std::nullopt), part(std::nullopt, std::nullopt, 31)})});
    hostile.push_back({"levels_first_part_cod", "32 resolution levels (1st tile-part COD)",
                       withParts(face, {part(J2kCoding{31, 6, 15, 1}, std::nullopt)})});
    hostile.push_back(
        {"levels_later_part_coc", "32 resolution levels (later tile-part COC)",
         withParts(face, {part(std::nullopt, std::nullopt), part(std::nullopt, J2kCoding{31, 6, 15, 1})})});
    // Just inside the limits: the most a stream may ask for and still be
    // decoded.
    hostile.push_back(
        {"", "at the limits: 1024x1024 grey in 4x4 blocks", j2kPicture(1024, 1024, 1, {5, 2, 15, 1})});
    hostile.push_back({"", "at the limits: 16 levels, 16x16 precincts and blocks",
                       j2kPicture(1024, 1024, 1, {15, 4, 4, 1})});
    hostile.push_back({"", "at the limits: 3 components x 6 levels x 14500 layers",
                       j2kPicture(480, 640, 3, {5, 6, 15, 14500})});
    hostile.push_back({"", "at the limits: 1448x1448, 4 components", j2kPicture(1448, 1448, 4, plain)});
    hostile.push_back({"pixels_2048_4comp", "2048x2048, 4 components", j2kPicture(2048, 2048, 4, plain)});
    std::vector<Stream> out;
    for (Hostile& s : hostile) {
        s.header.tileDataBytes = kTileDataBytes;
        const Bytes codestream = chipfix::j2kHeaderOnly(s.header);
        const std::string seed = s.seed.empty() ? std::string() : "j2k_" + s.seed;
        out.push_back({s.name, codestream, seed});
        out.push_back({s.name + " [JP2]",
                       chipfix::inJp2(codestream, s.header.width, s.header.height, s.header.components),
                       s.seed.empty() ? std::string() : "jp2_" + s.seed});
    }
    return out;
}

// Streams that repeat coding styles, the header walk's own worst cases: it
// weighs every style declared against every tile that may use it, so these
// must cost it time in proportion to the stream, each within kWalkMs.
constexpr double kWalkMs = 50;

struct StyleFlood {
    std::string seed;
    std::string name;
    Bytes codestream;
    double aimMs = kWalkMs;
};

// The precinct bytes of a COD segment set from `pattern`, four bits a
// level, so that no two segments declare the same style.
Bytes withPrecincts(Bytes cod, uint8_t levels, std::size_t pattern)
{
    for (std::size_t r = 0; r <= levels; ++r) {
        const auto wide = static_cast<uint8_t>(1 + (pattern >> (3 * r)) % 8);
        cod[cod.size() - 1 - r] = static_cast<uint8_t>(wide << 4 | (15 - wide));
    }
    return cod;
}

// scale 1 makes the benchmark's rows, a few thousand segments to a
// megabyte's worth over 1024 tiles; the fuzz seeds are the same shapes with
// 1/32 of the segments over 64 tiles.
std::vector<StyleFlood> styleFloods(std::size_t scale)
{
    const J2kCoding plain{5, 6, 15, 1};
    const auto flood = [scale, plain](uint32_t side, uint16_t components, uint32_t tile) {
        if (scale > 1) tile *= 4;
        J2kHeaderLayout h = chipfix::j2kPicture(side, side, components, plain, tile);
        h.parts = chipfix::everyTile(h);
        h.tileDataBytes = kTileDataBytes;
        return h;
    };
    const auto coding = [](std::size_t i) {
        return J2kCoding{static_cast<uint8_t>(i % 16), static_cast<uint8_t>(2 + i / 16 % 5), 15, 1};
    };
    std::vector<StyleFlood> out;
    {
        J2kHeaderLayout h = flood(1024, 4, 32);
        h.segments.assign(16000 / scale, chipfix::j2kCodSegment(plain));
        out.push_back(
            {"walk_main_cod", "16000 equal main CODs, 4 components, 1024 tiles", chipfix::j2kHeaderOnly(h)});
    }
    {
        J2kHeaderLayout h = flood(1024, 4, 32);
        for (std::size_t i = 0; i < 3800 / scale; ++i)
            h.segments.push_back(chipfix::j2kCocSegment(coding(i / 4), static_cast<uint8_t>(i % 4)));
        out.push_back({"walk_main_coc", "3800 main COCs (42 KB), 80 styles, 4 components, 1024 tiles",
                       chipfix::j2kHeaderOnly(h)});
    }
    {
        J2kHeaderLayout h = flood(1056, 4, 33);
        for (std::size_t i = 0; i < 1000 / scale; ++i)
            h.segments.push_back(chipfix::j2kCocSegment(coding(i), static_cast<uint8_t>(i % 4)));
        for (J2kTilePart& p : h.parts)
            for (std::size_t i = 0; i < 16; ++i)
                p.segments.push_back(chipfix::j2kCocSegment(coding(i + p.tile), static_cast<uint8_t>(i % 4)));
        out.push_back({"walk_tile_coc", "1024 tiles x 16 tile-part COCs, 1000 main COCs, 4 components",
                       chipfix::j2kHeaderOnly(h)});
    }
    {
        J2kHeaderLayout h = flood(1024, 3, 32);
        for (std::size_t i = 0; i < 16000 / scale; ++i)
            h.segments.push_back(chipfix::j2kCodSegment(coding(i)));
        out.push_back({"walk_main_cod_styles", "16000 main CODs in 80 styles, 3 components, 1024 tiles",
                       chipfix::j2kHeaderOnly(h)});
    }
    // Main COD segments of levels + 1 resolution levels whose precincts
    // differ, in `styles` styles in turn (0: no two alike).
    const auto precinctFlood = [&](std::string seed, std::string name, uint8_t levels, std::size_t count,
                                   std::size_t styles) {
        J2kHeaderLayout h = flood(1056, 4, 33);
        for (std::size_t i = 0; i < count / scale; ++i)
            h.segments.push_back(withPrecincts(chipfix::j2kCodSegment(J2kCoding{levels, 4, 4, 1}), levels,
                                               styles == 0 ? i : i % styles));
        out.push_back({std::move(seed), std::move(name), chipfix::j2kHeaderOnly(h)});
    };
    precinctFlood("walk_main_cod_precincts", "58000 main CODs (1 MB), each its own precincts, 1024 tiles", 3,
                  58000, 0);
    precinctFlood("walk_main_cod_precincts_16", "35000 main CODs (1 MB) of 16 levels, each its own precincts",
                  15, 35000, 0);
    // As many different styles as the walk weighs: just within its count.
    precinctFlood("walk_main_cod_precincts_1000",
                  "35000 main CODs (1 MB) of 16 levels in 1000 precinct styles", 15, 35000, 1000);
    {
        J2kHeaderLayout h = flood(1056, 4, 33);
        for (J2kTilePart& p : h.parts)
            for (std::size_t i = 0; i < 80 / scale + 1; ++i)
                p.segments.push_back(chipfix::j2kCocSegment(coding(i + p.tile), static_cast<uint8_t>(i % 4)));
        out.push_back({"walk_tile_parts_1mb", "1024 tiles x 80 tile-part COCs (1 MB), 4 components",
                       chipfix::j2kHeaderOnly(h)});
    }
    {
        J2kHeaderLayout h = flood(1056, 4, 33);
        for (J2kTilePart& p : h.parts)
            for (std::size_t i = 0; i < 32 / scale + 1; ++i)
                p.segments.push_back(
                    withPrecincts(chipfix::j2kCodSegment(J2kCoding{15, 4, 4, 1}), 15, i + 32 * p.tile));
        out.push_back({"walk_tile_part_cods_1mb",
                       "1024 tiles x 32 tile-part CODs of 16 levels (1 MB), 4 components",
                       chipfix::j2kHeaderOnly(h)});
    }
    {
        // Both at once: main-header styles as many as the walk weighs (as
        // in walk_main_cod_precincts_1000) and every tile's own, 71
        // tile-part CODs of 16 levels a tile (72,704 segments). A tile's
        // styles are weighed as the main header's are, each once for the
        // tile's components of one sampling: within half the other rows'
        // time.
        J2kHeaderLayout h = flood(1056, 4, 33);
        for (std::size_t i = 0; i < 1000 / scale; ++i)
            h.segments.push_back(withPrecincts(chipfix::j2kCodSegment(J2kCoding{15, 4, 4, 1}), 15, i));
        for (J2kTilePart& p : h.parts)
            for (std::size_t i = 0; i < 70 / scale + 1; ++i)
                p.segments.push_back(
                    chipfix::j2kCodSegment(J2kCoding{15, static_cast<uint8_t>(2 + (i + p.tile) % 5), 15, 1}));
        out.push_back({"walk_main_styles_tile_part_cods",
                       "main styles at the bound, 1024 tiles x 71 tile-part CODs (1 MB)",
                       chipfix::j2kHeaderOnly(h), kWalkMs / 2});
    }
    return out;
}

// The walk alone on each flood: the median of five runs (one when a run
// takes more than a second).
bool walkFloods()
{
    bool pass = true;
    for (const StyleFlood& f : styleFloods(1)) {
        std::vector<double> runs;
        std::string verdict;
        for (int i = 0; i < 5 && (runs.empty() || runs.back() < 1000); ++i) {
            const auto start = std::chrono::steady_clock::now();
            std::string error;
            const bool within =
                sorvane::jpeg2000StreamWithinLimits(sorvane::jpeg2000Stream(f.codestream), error);
            runs.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            verdict = within ? "within the limits" : error;
        }
        std::sort(runs.begin(), runs.end());
        const double ms = runs[runs.size() / 2];
        const bool ok = ms <= f.aimMs;
        pass = pass && ok;
        std::printf("  %-66s %7zu B  %9.1f ms (aim %2.0f)  %-4s %s\n", f.name.c_str(), f.codestream.size(),
                    ms, f.aimMs, ok ? "ok" : "FAIL", verdict.c_str());
    }
    return pass;
}

// The tests' drawn face (chipfix::facePixels) as a PPM file.
void writeFacePpm(const std::filesystem::path& path)
{
    const Bytes px = chipfix::facePixels();
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << chipfix::kFaceWidth << " " << chipfix::kFaceHeight << "\n255\n";
    out.write(reinterpret_cast<const char*>(px.data()), static_cast<std::streamsize>(px.size()));
}

Bytes readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The face encoded by opj_compress in the ways real encoders do.
std::vector<Stream> realEncodings(const std::filesystem::path& dir, bool& encoderMissing)
{
    const std::filesystem::path ppm = dir / "face.ppm";
    writeFacePpm(ppm);
    struct Variant {
        const char* name;
        const char* options;
        const char* ext;
    };
    const Variant variants[] = {
        {"plain face (opj_compress defaults)", "", "j2k"},
        {"plain face in JP2", "", "jp2"},
        {"lossy 20:1, 1 layer", "-r 20", "j2k"},
        {"5 layers 80..5:1", "-r 80,40,20,10,5", "jp2"},
        {"20 layers", "-r 200,160,120,100,80,70,60,50,45,40,35,30,25,20,16,12,10,8,6,4", "j2k"},
        {"code-blocks 16x16", "-b 16,16", "j2k"},
        {"code-blocks 32x32, 3 layers", "-b 32,32 -r 40,20,10", "j2k"},
        {"code-blocks 64x32", "-b 64,32", "j2k"},
        {"precincts 128x128", "-c [128,128]", "j2k"},
        {"precincts 256/128/64, RPCL", "-c [256,256],[128,128],[64,64] -p RPCL", "jp2"},
        {"precincts 32x32, 16x16 blocks, 10 layers", "-c [32,32] -b 16,16 -r 100,80,60,50,40,30,20,15,10,5",
         "j2k"},
        {"tiles 256x256", "-t 256,256", "j2k"},
        {"tiles 128x128, 4 layers, PCRL", "-t 128,128 -r 40,20,10,5 -p PCRL", "j2k"},
        {"tiles 240x320, tile-parts by resolution", "-t 240,320 -TP R", "j2k"},
        {"RLCP, 6 layers", "-p RLCP -r 60,40,30,20,10,5", "j2k"},
        {"CPRL", "-p CPRL", "j2k"},
        {"irreversible 9-7, 10:1", "-I -r 10", "j2k"},
        {"irreversible, 8 layers, precincts 64x64, tiles 256",
         "-I -r 160,80,40,30,20,15,10,8 -c [64,64] -t 256,256", "jp2"},
        {"7 resolution levels, SOP and EPH", "-n 7 -SOP -EPH", "j2k"},
        {"3 resolution levels", "-n 3", "j2k"},
        {"precincts 16x16 (halved below), 5 levels", "-c [16,16] -n 5", "j2k"},
        {"precincts 16x16 (halved below), 5 levels, in JP2", "-c [16,16] -n 5", "jp2"},
        {"precincts 16x16 at every level, 16x16 blocks",
         "-c [16,16],[16,16],[16,16],[16,16],[16,16],[16,16] -b 16,16", "j2k"},
        {"precincts 16x16 at every level, 3 layers",
         "-c [16,16],[16,16],[16,16],[16,16],[16,16],[16,16] -r 20,10,5", "j2k"},
    };
    std::vector<Stream> out;
    int index = 0;
    for (const Variant& v : variants) {
        const std::filesystem::path file = dir / ("face" + std::to_string(index++) + "." + v.ext);
        const std::string command = "opj_compress -i '" + ppm.string() + "' -o '" + file.string() + "' " +
                                    v.options + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            encoderMissing = true;
            std::printf("  opj_compress failed for \"%s\" (%s)\n", v.name, v.options);
            continue;
        }
        out.push_back({v.name, readFile(file), std::string()});
    }
    return out;
}

// ---------------------------------------------------------------------------
// The read's path

constexpr double kPictureMs = 1000;
constexpr double kGroupMs = 3000;
// A read's pictures together (kPictureReadTimeMs), with room for the last
// helper's start and reaping.
constexpr double kReadMs = sorvane::kPictureReadTimeMs + 250;
constexpr double kHostMb = 300;
constexpr double kHelperMb = 256;

// read: the data (a DG2) read as kReadGroups data groups of one read, each
// picture decoded by a helper that never answers.
enum class Form { raw, jp2, dg2, dg7, read };
constexpr int kReadGroups = 4;

struct ReadCase {
    std::string name;
    Form form;
    Bytes data;
    bool jpeg = false;  // JPEG (else JPEG 2000) for the raw and JP2 forms
};

struct ReadOutcome {
    bool ended = false;  // the child answered
    double ms = 0;
    double hostMb = 0;    // the peak resident memory of the library's process
    double helperMb = 0;  // the largest peak of its helpers
    int pictures = 0;
    int decoded = 0;
    std::string note;  // the first fault noted, or the refusal
};

Bytes dataGroup2(const std::vector<Bytes>& pictures, uint8_t imageDataType)
{
    std::vector<chipfix::FaceSpec> faces;
    for (const Bytes& p : pictures) {
        chipfix::FaceSpec face;
        face.imageDataType = imageDataType;
        face.imageData = p;
        faces.push_back(face);
    }
    return chipfix::faceDataGroup({chipfix::bioTemplate(chipfix::facialRecord(faces))});
}

Bytes dataGroup7(const std::vector<Bytes>& pictures)
{
    Bytes inner = chipfix::tlv(0x02, {static_cast<uint8_t>(std::min<std::size_t>(pictures.size(), 255))});
    for (const Bytes& p : pictures) {
        const Bytes image = chipfix::tlv(0x5F40, p);
        inner.insert(inner.end(), image.begin(), image.end());
    }
    return chipfix::tlv(0x67, inner);
}

// The picture in each form a chip gives it; the JPEG 2000 ones in a JP2
// file inside the data groups.
std::vector<ReadCase> inEveryForm(const std::string& name, const Bytes& codestream, const Bytes& jp2)
{
    std::vector<ReadCase> out;
    if (!codestream.empty()) out.push_back({name, Form::raw, codestream});
    out.push_back({name, Form::jp2, jp2});
    out.push_back({name, Form::dg2, dataGroup2({jp2}, 1)});
    out.push_back({name, Form::dg7, dataGroup7({jp2})});
    return out;
}

// A 1448 x 1448 JPEG cut after its first bytes of scan data: it decodes
// (damaged) at full size from a few hundred bytes.
Bytes cutFullSizeJpeg()
{
    const Bytes full = chipfix::makeJpeg(1448, 1448, 10);
    std::size_t sos = 0;
    for (std::size_t i = 0; i + 1 < full.size(); ++i)
        if (full[i] == 0xFF && full[i + 1] == 0xDA) sos = i;
    Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(sos + 40));
    cut.insert(cut.end(), {0xFF, 0xD9});
    return cut;
}

std::vector<ReadCase> hostileReads()
{
    std::vector<ReadCase> out;
    const auto add = [&](std::vector<ReadCase> more) { out.insert(out.end(), more.begin(), more.end()); };
    J2kCoding ht{5, 6, 15, 1};
    ht.blockStyle = 0x40;
    {
        // HT blocks on component 0, a COC giving the others plain ones.
        J2kHeaderLayout h = chipfix::j2kPicture(480, 640, 3, ht);
        h.coc = J2kCoding{5, 6, 15, 1};
        h.tileDataBytes = kTileDataBytes;
        const Bytes cs = chipfix::j2kHeaderOnly(h);
        add(inEveryForm("high-throughput code-blocks", cs, chipfix::inJp2(cs, 480, 640, 3)));
    }
    {
        const Bytes cs = chipfix::makeJpeg2000(64, 64, chipfix::J2kKind::j2kRgb8);
        chipfix::Jp2Extras palette;
        palette.paletteChannels = 255;
        palette.paletteEntries = 1024;
        add(inEveryForm("JP2 palette, 255 channels x 1024 entries", {},
                        chipfix::inJp2(cs, 64, 64, 3, palette)));
        palette.paletteChannels = 4;
        add(inEveryForm("JP2 palette, 4 channels x 1024 entries", {},
                        chipfix::inJp2(cs, 64, 64, 3, palette)));
    }
    {
        // The box ends after the first tile-part; a tile-part of 4 x 4
        // blocks in 2 x 2 precincts follows it.
        const J2kHeaderLayout h = chipfix::withParts(
            chipfix::j2kPicture(1448, 1448, 3),
            {chipfix::j2kTilePart(std::nullopt), chipfix::j2kTilePart(J2kCoding{5, 2, 1, 1})});
        const Bytes cs = chipfix::j2kHeaderOnly(h);
        std::size_t second = 0;
        for (std::size_t i = 0, seen = 0; i + 1 < cs.size(); ++i)
            if (cs[i] == 0xFF && cs[i + 1] == 0x90 && ++seen == 2) second = i;
        chipfix::Jp2Extras shortBox;
        shortBox.codestreamBoxLength = static_cast<uint32_t>(second + 8);
        const Bytes inBox(cs.begin(), cs.begin() + static_cast<std::ptrdiff_t>(second));
        shortBox.afterCodestream.assign(cs.begin() + static_cast<std::ptrdiff_t>(second), cs.end());
        add(inEveryForm("short codestream box, hostile tile-part after it", {},
                        chipfix::inJp2(inBox, 1448, 1448, 3, shortBox)));
    }
    {
        J2kHeaderLayout h = chipfix::j2kPicture(1448, 1448, 4);
        h.guardBits = 7;
        h.exponent = 24;
        h.tileDataBytes = kTileDataBytes;
        const Bytes cs = chipfix::j2kHeaderOnly(h);
        add(inEveryForm("30 bit-planes, 88 passes, 1448x1448x4", cs, chipfix::inJp2(cs, 1448, 1448, 4)));
        h.exponent = 11;  // 17 bit-planes: as many as 8-bit samples in 5 levels may have
        const Bytes most = chipfix::j2kHeaderOnly(h);
        add(inEveryForm("17 bit-planes, 49 passes, 1448x1448x4", most, chipfix::inJp2(most, 1448, 1448, 4)));
    }
    {
        // A 1448 x 1448 JPEG cut after its first bytes of data: each decodes
        // (damaged) at full size.
        const Bytes cut = cutFullSizeJpeg();
        out.push_back({"378 faces, each a " + std::to_string(cut.size()) + "-byte 1448x1448 JPEG", Form::dg2,
                       dataGroup2(std::vector<Bytes>(378, cut), 0)});
        out.push_back({"255 displayed images, each the same JPEG", Form::dg7,
                       dataGroup7(std::vector<Bytes>(255, cut))});
        J2kHeaderLayout small = chipfix::j2kPicture(1448, 1448, 1);
        small.tileDataBytes = kTileDataBytes;
        const Bytes cs = chipfix::j2kHeaderOnly(small);
        out.push_back({"574 faces, each a " + std::to_string(cs.size()) + "-byte JPEG 2000", Form::dg2,
                       dataGroup2(std::vector<Bytes>(574, cs), 1)});
    }
    return out;
}

const char* formName(Form f)
{
    switch (f) {
        case Form::raw:
            return "raw";
        case Form::jp2:
            return "JP2";
        case Form::dg2:
            return "DG2";
        case Form::dg7:
            return "DG7";
        case Form::read:
            return "read";
    }
    return "";
}

// Runs the case in a child, as a read would: a read's time limit scope, the
// data group parsed (or the picture held and checked in a group scope).
ReadOutcome readInChild(const ReadCase& c)
{
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        ReadOutcome o;
        const auto start = std::chrono::steady_clock::now();
        {
            const sorvane::TImageDecodeDeadline read(start + std::chrono::seconds(30));
            if (c.form == Form::raw || c.form == Form::jp2) {
                const sorvane::TImageInfo info(
                    0, std::string(c.jpeg ? sorvane::kMimeJpeg : sorvane::kMimeJpeg2000), 0, 0, c.data);
                const sorvane::TImagePictureGroup group;
                const sorvane::TImageDecodeState state = info.decodeState();
                o.pictures = 1;
                o.decoded = state == sorvane::TImageDecodeState::decoded ||
                            state == sorvane::TImageDecodeState::damaged;
                o.note = info.decodeReason();
            } else if (c.form == Form::read) {
                sorvane::setPictureHelperPath(
                    (std::filesystem::path(sorvane::pictureHelperPath()).parent_path() /
                     "misbehaving-picture-helper")
                        .string());
                std::vector<std::unique_ptr<sorvane::TICAODG2File>> groups;
                for (int i = 0; i < kReadGroups; ++i) groups.push_back(sorvane::TICAODG2File::Create(c.data));
                for (const auto& dg2 : groups) {
                    for (const auto* face : dg2->faceImages()) {
                        ++o.pictures;
                        o.decoded += face->asJpeg() != nullptr;
                    }
                }
                if (!groups.back()->Errors().empty()) o.note = groups.back()->Errors().front().msg;
            } else {
                std::unique_ptr<sorvane::TTagLDSFile> file;
                std::vector<const sorvane::TImageInfo*> images;
                if (c.form == Form::dg2) {
                    auto dg2 = sorvane::TICAODG2File::Create(c.data);
                    for (const auto* face : dg2->faceImages()) images.push_back(face);
                    file = std::move(dg2);
                } else {
                    auto dg7 = sorvane::TICAODG7File::Create(c.data);
                    for (const auto& image : dg7->imageInfos) images.push_back(image.get());
                    file = std::move(dg7);
                }
                o.pictures = static_cast<int>(images.size());
                for (const auto* image : images) o.decoded += image->asJpeg() != nullptr;
                if (!file->Errors().empty()) o.note = file->Errors().front().msg;
                if (!images.empty() && !images.front()->decodeReason().empty())
                    o.note += " [" + images.front()->decodeReason() + "]";
            }
        }
        o.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        o.hostMb = static_cast<double>(statusKb("VmHWM:")) / 1024.0;
        rusage children{};
        getrusage(RUSAGE_CHILDREN, &children);
        o.helperMb = static_cast<double>(children.ru_maxrss) / 1024.0;
        std::string line = std::to_string(o.ms) + " " + std::to_string(o.hostMb) + " " +
                           std::to_string(o.helperMb) + " " + std::to_string(o.pictures) + " " +
                           std::to_string(o.decoded) + " " + o.note.substr(0, 160);
        (void)!write(fds[1], line.data(), line.size());
        _exit(0);
    }
    int status = 0;
    const std::string text = childLine(fds, pid, status);
    ReadOutcome o;
    int used = 0;
    if (std::sscanf(text.c_str(), "%lf %lf %lf %d %d %n", &o.ms, &o.hostMb, &o.helperMb, &o.pictures,
                    &o.decoded, &used) >= 5) {
        o.ended = WIFEXITED(status);
        o.note = text.substr(static_cast<std::size_t>(used));
    } else {
        o.note = "the library's process ended abnormally";
    }
    return o;
}

bool printRead(const ReadCase& c, bool hostile)
{
    const ReadOutcome o = readInChild(c);
    const bool group = c.form == Form::dg2 || c.form == Form::dg7;
    const double timeLimit = c.form == Form::read ? kReadMs : group ? kGroupMs : kPictureMs;
    bool ok = o.ended && o.ms <= timeLimit && o.hostMb <= kHostMb && o.helperMb <= kHelperMb;
    if (!hostile) ok = ok && o.decoded == o.pictures && o.pictures > 0;
    std::printf("  %-56s %-3s %7zu B  %4d/%-4d %8.1f ms  host %6.1f MB  helper %6.1f MB  %-4s %s\n",
                c.name.c_str(), formName(c.form), c.data.size(), o.decoded, o.pictures, o.ms, o.hostMb,
                o.helperMb, ok ? "ok" : "FAIL", o.note.c_str());
    return ok;
}

double medianMs(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The plain face decoded in this process and in the helper, alternately.
bool processCost(const Bytes& face)
{
    constexpr int kRuns = 15;
    std::vector<double> here, there;
    for (int i = 0; i < kRuns; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        const bool a = sorvane::decodeJpeg2000(face).result == sorvane::TImageDecodeResult::ok;
        auto t1 = std::chrono::steady_clock::now();
        const bool b = sorvane::decodeInPictureHelper(sorvane::TPictureKind::jpeg2000, face,
                                                      t1 + std::chrono::seconds(5), sorvane::kMaxImagePixels)
                           .result == sorvane::TImageDecodeResult::ok;
        auto t2 = std::chrono::steady_clock::now();
        if (!a || !b) {
            std::printf("  the plain face did not decode\n");
            return false;
        }
        here.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        there.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    // A new process touches all its memory afresh, where this process
    // reuses pages it has touched before: what that costs on this machine
    // explains most of the difference.
    const auto touch0 = std::chrono::steady_clock::now();
    {
        constexpr std::size_t kBytes = 16u << 20;
        std::unique_ptr<volatile char[]> fresh(new volatile char[kBytes]);
        for (std::size_t i = 0; i < kBytes; i += 4096) fresh[i] = 1;
    }
    const double touchMsPerMb =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - touch0).count() / 16;
    std::printf("  fresh memory on this machine: %.2f ms a MB touched\n", touchMsPerMb);
    const double cost = medianMs(there) - medianMs(here);
    std::printf(
        "  plain face, median of %d: in-process %.1f ms, in the helper %.1f ms: the process costs %.1f ms "
        "(goal 15 ms) %s\n",
        kRuns, medianMs(here), medianMs(there), cost, cost <= 15 ? "ok" : "FAIL");
    return cost <= 15;
}

// The hostile streams as fuzz seeds (fuzz/corpus/chip_images), one in a face
// data group, and every hostile class of the read's path that is small
// enough to be a seed.
int writeSeeds(const std::filesystem::path& dir)
{
    const auto write = [&](const std::string& name, const Bytes& data) {
        std::ofstream(dir / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    };
    for (const Stream& s : hostileStreams())
        if (!s.seed.empty()) write(s.seed, s.data);
    chipfix::FaceSpec face;
    face.imageDataType = 1;
    J2kHeaderLayout tiny;
    tiny.width = 480;
    tiny.height = 640;
    tiny.coding = {5, 2, 1, 1};
    tiny.tileDataBytes = kTileDataBytes;
    face.imageData = chipfix::j2kHeaderOnly(tiny);
    write("dg2_j2k_blocks_face",
          chipfix::faceDataGroup({chipfix::bioTemplate(chipfix::facialRecord({face}))}));
    constexpr std::size_t kMaxSeedBytes = 64 * 1024;
    for (const ReadCase& c : hostileReads()) {
        if (c.data.size() > kMaxSeedBytes) continue;
        std::string name = std::string("read_") + formName(c.form) + "_";
        for (const char ch : c.name)
            name += std::isalnum(static_cast<unsigned char>(ch)) ? static_cast<char>(std::tolower(ch)) : '_';
        write(name, c.data);
    }
    for (const StyleFlood& f : styleFloods(32)) write("j2k_" + f.seed, f.codestream);
    // Many pictures in a data group, few enough for a seed.
    J2kHeaderLayout small = chipfix::j2kPicture(64, 64, 1);
    small.tileDataBytes = kTileDataBytes;
    write("read_dg2_twenty_j2k_faces", dataGroup2(std::vector<Bytes>(20, chipfix::j2kHeaderOnly(small)), 1));
    write("read_dg7_twenty_jpeg_images", dataGroup7(std::vector<Bytes>(20, chipfix::makeJpeg(16, 16))));
    // A palette of 255 channels with few entries, in a JP2 file and a face.
    chipfix::Jp2Extras palette;
    palette.paletteChannels = 255;
    palette.paletteEntries = 4;
    const Bytes paletteFile =
        chipfix::inJp2(chipfix::makeJpeg2000(16, 16, chipfix::J2kKind::j2kRgb8), 16, 16, 3, palette);
    write("read_JP2_palette_255_channels", paletteFile);
    write("read_DG2_palette_255_channels", dataGroup2({paletteFile}, 1));
    // Full-size JPEG faces cut after their first data, twenty in a face group.
    const Bytes cut = cutFullSizeJpeg();
    write("read_dg2_twenty_cut_jpeg_faces", dataGroup2(std::vector<Bytes>(20, cut), 0));
    return 0;
}

void printRow(const Stream& s, const Outcome& o, const char* verdict)
{
    const char* kind = o.kind == Outcome::decoded   ? "decoded"
                       : o.kind == Outcome::refused ? "refused"
                                                    : "STOPPED";
    std::printf("  %-66s %7zu B  %-7s %9.1f ms %8.1f MB  %-4s %s\n", s.name.c_str(), s.data.size(), kind,
                o.ms, o.peakMb, verdict, o.text.c_str());
}

}  // namespace

int main(int argc, char** argv)
{
    int timeoutSeconds = 30;
    long memoryCapMb = 4096;
    if (argc == 3 && std::strcmp(argv[1], "--write-seeds") == 0) return writeSeeds(argv[2]);
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--tile-data") == 0)
            kTileDataBytes = static_cast<uint32_t>(std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--timeout") == 0) timeoutSeconds = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--memory-cap") == 0) memoryCapMb = std::atol(argv[i + 1]);
    }
#ifdef BRELM_BUILD_TYPE
    std::printf("bench_chip_images (%s build)\n", BRELM_BUILD_TYPE);
#endif
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("bench_chip_images." + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    bool encoderMissing = false;
    const std::vector<Stream> real = realEncodings(dir, encoderMissing);
    std::filesystem::remove_all(dir);

    bool pass = !encoderMissing;
    double plainMs = 0;
    std::printf("\nReal encodings of a 480 x 640 colour face (opj_compress):\n");
    for (const Stream& s : real) {
        const Outcome o = decodeInChild(s.data, timeoutSeconds, memoryCapMb);
        const bool ok = o.kind == Outcome::decoded && o.text == "480x640";
        if (plainMs == 0 && ok) plainMs = o.ms;
        pass = pass && ok;
        printRow(s, o, ok ? "ok" : "FAIL");
    }

    const double budgetMs = std::max(kHostileMs, 10 * plainMs);
    std::printf("\nHostile codestreams (budget: refused, or decoded within %.0f ms and %.0f MB):\n", budgetMs,
                kHostileMb);
    for (const Stream& s : hostileStreams()) {
        const Outcome o = decodeInChild(s.data, timeoutSeconds, memoryCapMb);
        const bool ok = o.kind == Outcome::refused ||
                        (o.kind == Outcome::decoded && o.ms <= budgetMs && o.peakMb <= kHostileMb);
        pass = pass && ok;
        printRow(s, o, ok ? "ok" : "FAIL");
    }

    std::printf("\nThe header walk alone on streams of coding styles (each within its aim):\n");
    pass = walkFloods() && pass;

    std::printf(
        "\nThe read's path (helper process, group and read budgets; a picture within %.0f ms, a data "
        "group within %.0f ms, helper within %.0f MB, library's process within %.0f MB):\n",
        kPictureMs, kGroupMs, kHelperMb, kHostMb);
    std::printf("  hostile:\n");
    for (const ReadCase& c : hostileReads()) pass = printRead(c, true) && pass;
    {
        // Pictures the misbehaving helper waits on without end ('W').
        Bytes slow = chipfix::makeJpeg(20, 10);
        slow[0] = 'W';
        std::printf("  every picture slow (within %.0f ms the read):\n", kReadMs);
        pass = printRead({std::to_string(kReadGroups) + " face groups of 4 pictures, each run to its limit",
                          Form::read, dataGroup2(std::vector<Bytes>(4, slow), 0)},
                         true) &&
               pass;
    }
    std::printf("  real encodings:\n");
    for (const Stream& s : real) {
        const bool jp2 = !s.data.empty() && s.data[0] == 0x00;
        pass = printRead({s.name, jp2 ? Form::jp2 : Form::raw, s.data}, false) && pass;
        if (jp2) pass = printRead({s.name, Form::dg2, dataGroup2({s.data}, 1)}, false) && pass;
    }
    if (!real.empty()) {
        std::printf("\nThe helper process's cost:\n");
        pass = processCost(real.front().data) && pass;
    }
    std::printf("\n%s\n", pass ? "PASS" : "FAIL");
    return pass ? 0 : 1;
}
