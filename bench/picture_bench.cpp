// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion of a 24-megapixel picture of each kind beyond JPEG against
// the kind's own command-line decoder writing its cheapest output.

#include "benchkit.h"
#include "photo.h"
#include "suite.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace bench {

namespace {

// Measures the program's picture conversion against a command-line decoder for several formats, in
// time and in peak memory. One synthetic photo is encoded into the format at hand, then both
// contenders decode that same file as child processes in shared rounds. The command lines are
// templates whose placeholders are replaced by real paths just before use. A format whose tools
// are absent gets a not-measured row and the loop moves on.
struct Kind {
    const char *id;
    const char *file;                // the picture, in the work folder
    std::vector<std::string> encode; // makes it from photo.jpg / photo.png ("IN", "OUT")
    std::vector<std::string> decode; // the reference ("IN", "OUT")
    const char *referenceOut;
    const char *referenceName;
};

// Fills in a decoder's template. "bmp3:OUT" with /tmp/ref.bmp becomes "bmp3:/tmp/ref.bmp":
// dropping three characters removes OUT and keeps the colon.
std::vector<std::string> substitute(const std::vector<std::string> &argv, const std::string &in, const std::string &out)
{
    std::vector<std::string> r;
    for (const std::string &a : argv) {
        if (a == "IN")
            r.push_back(in);
        else if (a == "OUT")
            r.push_back(out);
        else if (a.ends_with(":OUT")) // ImageMagick's "format:file"
            r.push_back(a.substr(0, a.size() - 3) + out);
        else
            r.push_back(a);
    }
    return r;
}

} // namespace

void BenchPictures(const Config &cfg)
{
    const int width = cfg.quick ? 600 : 6000;
    const int height = cfg.quick ? 400 : 4000;
    const int rounds = cfg.quick ? 1 : 7;
    const std::string dir = cfg.workDir + "/pictures";
    mkdir(dir.c_str(), 0755);
    const std::string jpg = dir + "/photo.jpg";
    // The exception ends the whole benchmark, since the other inputs derive from this photo; the
    // caller in main() turns it into a row.
    if (!WritePhotoJpeg(jpg, width, height, 90, 42))
        throw std::runtime_error("cannot write the test photo");
    const std::string convert = FindProgram("convert");

    const std::vector<Kind> kinds = {
        {"png",
         "picture.png",
         {convert, "JPG_IN", "OUT"},
         {convert, "IN", "bmp3:OUT"},
         "ref.bmp",
         "ImageMagick convert to BMP"},
        {"webp",
         "photo.webp",
         {FindProgram("cwebp"), "-quiet", "-q", "85", "JPG_IN", "-o", "OUT"},
         {FindProgram("dwebp"), "-bmp", "IN", "-o", "OUT"},
         "ref.bmp",
         "dwebp -bmp"},
        {"heic",
         "photo.heic",
         {FindProgram("heif-enc"), "-q", "80", "PNG_IN", "-o", "OUT"},
         {FindProgram("heif-convert"), "IN", "OUT"},
         "ref.y4m",
         "heif-convert to .y4m"},
        {"avif",
         "photo.avif",
         {FindProgram("heif-enc"), "-A", "-q", "60", "-p", "speed=9", "PNG_IN", "-o", "OUT"},
         {FindProgram("heif-convert"), "IN", "OUT"},
         "ref.y4m",
         "heif-convert to .y4m"},
        {"jxl",
         "photo.jxl",
         {FindProgram("cjxl"), "PNG_IN", "OUT", "-d", "1", "-e", "3"},
         {FindProgram("djxl"), "IN", "OUT"},
         "ref.ppm",
         "djxl to .ppm"},
    };
    // A lossless copy for the encoders that take PNG_IN. It is named differently from the png
    // kind's own picture.png, because that file is deleted at the end of its round while later
    // kinds still need this one.
    const std::string png = dir + "/photo.png";
    if (!convert.empty())
        RunProcess({convert, jpg, png});

    for (const Kind &kind : kinds) {
        Row row;
        row.id = std::string("picture-") + kind.id;
        const std::string source = dir + "/" + kind.file;
        row.what = Fmt("convertPictureToBitmap, %d×%d (%.1f MP) %s, processor time and peak memory, one core", width,
                       height, width * double(height) / 1e6, kind.id);
        row.target = "≤ 1.10× the decoder's time, peak memory ≤ the decoder's";
        std::vector<std::string> encode;
        // The first element is the program itself, and an empty path there means it was not found.
        // Checking this first avoids trying to run an empty command.
        bool missing = kind.encode[0].empty() || kind.decode[0].empty();
        for (const std::string &a : kind.encode)
            encode.push_back(a == "JPG_IN" ? jpg : a == "PNG_IN" ? png : a == "OUT" ? source : a);
        if (!missing && RunProcess(encode).exitCode != 0)
            missing = true;
        struct stat st {
        };
        // Besides giving the file size for the row, stat() catches an encoder that reports success
        // without leaving a file.
        if (missing || stat(source.c_str(), &st) != 0) {
            row.verdict = Verdict::NotMeasured;
            row.note = "the kind's command-line encoder or decoder is not installed";
            Emit(row);
            continue;
        }
        row.what += Fmt(", %.1f MB file", double(st.st_size) / 1e6);

        const std::string ours = dir + "/ShuffleBackdrop.bmp";
        const std::string reference = dir + "/" + kind.referenceOut;
        // Both run as processes of their own: the same start-up costs, peak
        // memory measured alike.
        const OneCoreRounds r = RunRoundsOnOneCore(
            rounds,
            {
                ChildContender({ExecutableDir() + "/sb_bench", "--convert", source, ours}),
                ChildContender(substitute(kind.decode, source, reference)),
            });
        // Index 0 is the conversion and 1 the decoder, in the order of the list above, so a ratio
        // below 1 means the program used less processor time.
        const double ratio = r.cpu.RatioOf(0, 1);
        const std::vector<long> &rss = r.maxRssKb;
        row.measured = Ms(r.cpu.MedianOf(0)) + Fmt(" CPU, %.0f MB", rss[0] / 1024.0);
        row.compared = std::string(kind.referenceName) + ": " + Ms(r.cpu.MedianOf(1))
            + Fmt(" CPU, %.0f MB", rss[1] / 1024.0);
        // The lower bound of 1 kB keeps the division defined if the decoder's peak was reported as
        // zero.
        row.result = Ratio(ratio) + Fmt(" time, %.2f× memory", double(rss[0]) / double(std::max(1L, rss[1])));
        // Time and memory must both hold, with no failed run. A ratio of 1.05 passes on time, yet
        // 300 MB against 280 MB still gives Fail.
        row.verdict = !r.failed && ratio <= 1.10 && rss[0] <= rss[1] ? Verdict::Pass : Verdict::Fail;
        row.note = Fmt("wall: conversion %s, decoder %s", Ms(Median(r.wall[0])).c_str(), Ms(Median(r.wall[1])).c_str());
        if (r.failed)
            row.note += "; a run failed";
        Emit(row);
        // Uncompressed outputs are large: 6000×4000 pixels at three bytes each come to 72 MB.
        // Removing them after each measured kind keeps them from piling up in the work folder.
        unlink(ours.c_str());
        unlink(reference.c_str());
        unlink(source.c_str());
    }
    // The two shared inputs go last, once no kind needs them.
    unlink(png.c_str());
    unlink(jpg.c_str());
}

} // namespace bench
