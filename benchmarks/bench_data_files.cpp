// The worst a data file can do to a frame: files made at or just under the
// kit's limits (pictures and WAV 16 MB, Ogg 64 MB, pictures 2048 pixels a
// side, JPEGs 100 scans), each the costliest of its kind we know to make, loaded through the
// real kit on SDL's dummy drivers. For each: how long the load held the
// frame, how long the first frame that uses it took (a picture drawn opaque
// and blended, a sound started), and how far peak memory rose above the same
// run with the largest shipped file of that kind.
//
// Every load runs in a process of its own, started afresh, so its peak is
// its own; one that has not finished by the cap is stopped and reported as
// over it.
//   bench_data_files [cap seconds]   run from a folder whose ../dat is the data
#include <fcntl.h>
#include <stdio.h>  // before jpeglib.h, which uses FILE
#include <jpeglib.h>
#include <ogg/ogg.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "figures.h"

#include "kit/common/kit_common.h"
#include "kit/common/platform.h"
#include "kit/kit.h"
#include "kit/common/pictures.h"
#include "kit/sdl/sdl_testing.h"
#include "support/audio_fixtures.h"

// Measures how long a data file can hold up a frame and how much memory its load takes, by
// starting its own program again for each load. The parent first loads the largest shipped file of
// each kind to get a base peak, then makes each crafted file in a temporary folder, loads it,
// deletes it and prints the result against that base. The child loads one file, uses it in one
// frame and writes four figures to stdout. run_load joins the two: a pipe carries the figures, a
// log file takes stderr, and a cap bounds the wait. The base peaks must exist before the cases
// run, since every rise is taken from the base of its kind.
extern char** environ;

// The largest picture the kit takes.
constexpr int side = kit::max_picture_side;

namespace {

// Milliseconds on a clock that setting the system time does not move. Only the difference of two
// readings means anything: 2 s and 500,000,000 ns read as 2500.
double now_ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// ---- one load, in a process of its own -----------------------------------------

// Prints `load_ms frame_ms loaded peak_kb` on one line.
int load_once(const std::string& kind, const std::string& utf8_path) {
    // Both drivers are chosen before kit_init, because SDL reads these variables when it starts
    // its video and audio. The last argument replaces a value the user's environment already has.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // Leaving here prints no figures, so the parent reports this run as ended with exit status 1.
    if (kit_init() != 0 || kit_set_draw_target_back() != 0) return 1;
    sdl_set_pacing(false);
    // One frame is shown before any clock starts, so the cost of the first clear and flip stays
    // out of both figures.
    kit_clear_screen();
    kit_flip();
    const std::string path = kit::utf8_to_cp932(utf8_path);
    const bool picture = kind == "png" || kind == "jpeg";
    double t = now_ms();
    // A kind other than png and jpeg is loaded as a sound. A handle below zero counts as a
    // refusal; the frame is still run and timed, and the line then carries 0 in its third place.
    const int h = picture ? kit_load_picture(path.c_str()) : kit_load_sound(path.c_str(), 3);
    const double load_ms = now_ms() - t;
    t = now_ms();
    kit_clear_screen();
    if (picture) {
        kit_draw_picture(0, 0, h, 0);  // opaque: the kit makes the alpha-free twin now
        kit_draw_picture(0, 0, h, 1);
    } else {
        kit_play_sound(h, kit_play_once, 1);
    }
    kit_flip();
    sdl_flush();
    const double frame_ms = now_ms() - t;
    // The order and number of these fields must match the sscanf in run_load, which takes the run
    // as finished only when it reads all four.
    std::printf("%.1f %.1f %d %ld\n", load_ms, frame_ms, h >= 0 ? 1 : 0, sdl_status_kb("VmHWM:"));
    // stdout is a pipe here and so buffered in full, and _exit does not flush it. Without this
    // call the figures would be lost.
    std::fflush(stdout);
    _exit(0);  // the figures are out; tearing down is not measured
}

// What one load came to. A loaded file has finished and loaded set; a refused one has finished set
// and the reason in refusal; a child that ended without its four figures has finished false and
// failure filled.
struct Outcome {
    bool finished = false;  // false: stopped at the cap
    bool loaded = false;
    double load_ms = 0, frame_ms = 0;
    long peak_kb = 0;
    std::string refusal;  // the kit's own words, when it refused the file
    std::string failure;  // how the loading process ended without its figures

    // The longer of the two waits, not their sum: a load of 300 ms and a first frame of 40 ms give
    // 300. For a run stopped at the cap, load_ms holds the time until the stop and frame_ms is 0,
    // so this gives the time waited.
    double stall_ms() const { return std::max(load_ms, frame_ms); }
};

// Reads one figure of another process from /proc. The field is given with its colon, and atol
// skips the blanks and stops at the unit, so "VmHWM:   20480 kB" gives 20480. The result is -1
// when the process or the field is gone.
long status_kb(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

// The reason in the kit's line about a file ("harmoa: cannot load sound
// <path>: <reason>"), or the whole line when it has another form.
std::string reason_in(const std::string& log, const std::string& path) {
    // Searching for the path with its colon and space skips whatever the kit puts in front. With
    // the path /tmp/d/a, the log "harmoa: cannot load sound /tmp/d/a: too long" gives "too long";
    // the 2 added to the path's length is for ": ".
    const size_t at = log.find(path + ": ");
    std::string r = at == std::string::npos ? log : log.substr(at + path.size() + 2);
    while (!r.empty() && r.back() == '\n') r.pop_back();
    // Only the first line is kept, so later messages do not spill into the one-line report. With
    // no newline left, find gives npos and substr keeps the whole text.
    return r.substr(0, r.find('\n'));
}

// Starts this program again with --load, gathers what it prints until the pipe closes or the cap
// passes, then reaps it and reads its log. The end of the pipe, not the exit of the child, is what
// ends the wait.
Outcome run_load(const std::string& kind, const std::string& path, const std::string& log, double cap_s) {
    Outcome o;
    int out[2];
    if (pipe(out) != 0) return o;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The actions run in the child in this order, so the pipe must be copied onto stdout before
    // its original ends are closed. Sending stderr to a file keeps messages apart from the
    // figures, and the child cannot block on a second pipe that nobody reads.
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addclose(&fa, out[1]);
    // The link is resolved in the new process, which before the exec is still running this same
    // program, so it names this binary whatever the working folder or argv[0].
    std::string self = "/proc/self/exe", flag = "--load";
    std::vector<char*> argv = {self.data(), flag.data(), const_cast<char*>(kind.c_str()),
                               const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = 0;
    const double t0 = now_ms();
    const int spawned = posix_spawn(&pid, self.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent has to give up its own write end. While it stayed open, read would not report the
    // end of the stream after the child exits, and every run would last until the cap.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return o;
    }
    std::string text;
    bool open = true;
    while (open) {
        // Worked out afresh on each turn from the start time, so output that arrives in pieces
        // cannot stretch the cap.
        const double left = cap_s * 1000 - (now_ms() - t0);
        if (left <= 0) break;
        pollfd p{out[0], POLLIN, 0};
        // Waits a second or so at most, then looks at the cap again. The added 1 rounds up: with
        // 0.4 ms left the cast gives 0, which would spin, while 1 sleeps. A timeout and an
        // interrupted call both simply go round again.
        if (poll(&p, 1, static_cast<int>(std::min(left, 1000.0)) + 1) <= 0) continue;
        char buf[256];
        const ssize_t n = read(out[0], buf, sizeof buf);
        // Zero bytes means the child's stdout is closed, which happens when it exits or dies; a
        // read error ends the loop the same way. Leaving with open still true is how the code
        // below knows the cap was passed.
        if (n <= 0) open = false;
        else text.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    if (open) {  // over the cap: its peak so far, then stop it
        // Must be read while the child is alive, since a killed process no longer has its memory
        // fields in /proc. The figure is a lower bound, as the load was still going on.
        o.peak_kb = status_kb(pid, "VmHWM:");
        o.load_ms = now_ms() - t0;
        kill(pid, SIGKILL);
    }
    int status = 0;
    // Runs on both ways out of the loop, so no zombie process is left behind and the log is
    // complete before it is read.
    waitpid(pid, &status, 0);
    if (!open) {
        int loaded = 0;
        // A partial line gives fewer than 4 conversions and leaves finished false, so a child that
        // crashed halfway is reported by its signal or exit status instead.
        o.finished = std::sscanf(text.c_str(), "%lf %lf %d %ld", &o.load_ms, &o.frame_ms, &loaded, &o.peak_kb) == 4;
        o.loaded = loaded == 1;
        if (!o.finished)
            o.failure = WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                            : "exit status " + std::to_string(WEXITSTATUS(status));
    }
    std::ifstream in(log);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (o.finished && !o.loaded) o.refusal = reason_in(said, path);
    // Removed after each run, because main's rmdir succeeds only on an empty folder.
    unlink(log.c_str());
    return o;
}

// ---- files ---------------------------------------------------------------------

void write_bytes(const std::string& path, const std::vector<uint8_t>& b) { write_file(path, b); }

// Lowest byte first whatever the host's own order: 0x01020304 is stored as 04 03 02 01. RIFF
// headers need this order.
void put32le(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void put16le(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}
// The closing zero is left out, so a four-letter chunk tag takes exactly four bytes.
void put_text(std::vector<uint8_t>& v, const char* s) { v.insert(v.end(), s, s + std::strlen(s)); }

// Pads a file with `fill` up to exactly `size` bytes.
void pad_to(const std::string& path, long long size, uint8_t fill) {
    FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) return;
    std::fseek(f, 0, SEEK_END);
    std::vector<uint8_t> block(1 << 20, fill);
    // Writes whole megabytes and then the rest: from 100 bytes to 3,000,000 it takes two blocks of
    // 1,048,576 and one of 902,748. A file already at or past the size is left as it is.
    for (long long at = std::ftell(f); at < size;) {
        const size_t n = static_cast<size_t>(std::min<long long>(static_cast<long long>(block.size()), size - at));
        std::fwrite(block.data(), 1, n, f);
        at += static_cast<long long>(n);
    }
    std::fclose(f);
}

// A PNG written by libpng. `before_rows` may add raw chunks ahead of the
// image data; `row` fills each row in the file's own sample layout.
bool write_png(const std::string& path, int w, int h, int depth, int colour, bool interlaced,
               const std::function<void(png_structp)>& before_rows, const std::function<void(int, uint8_t*)>& row) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point, from any of the calls below. The
    // branch frees what was made and returns false, and main then lists the file as not made.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 1);
    png_set_filter(png, 0, PNG_FILTER_PAETH);  // the costliest filter to undo, on every row
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), depth, colour,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // This writes the header, and the image data starts only with the first row. Chunks written by
    // before_rows therefore land between the two, where a reader meets them before any pixel.
    png_write_info(png, info);
    if (before_rows) before_rows(png);
    const int channels = colour == PNG_COLOR_TYPE_RGBA ? 4 : colour == PNG_COLOR_TYPE_RGB ? 3 : 1;
    // Bytes in a row, with one spare for depths that do not fill whole bytes. Four RGBA pixels at
    // 8 bits give 4 * 4 * 8 / 8 + 1 = 17.
    std::vector<uint8_t> r(static_cast<size_t>(w) * channels * depth / 8 + 1);
    // Adam7 takes seven passes. Every pass is handed all the rows in full and libpng picks the
    // pixels it needs, so row is called seven times for each line and must give the same data each
    // time.
    const int passes = interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < h; ++y) {
            row(y, r.data());
            png_write_row(png, r.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

// The smallest carrier for an extra chunk: the 16 bytes set are one row of 4 RGBA pixels, so the
// picture itself costs next to nothing and the chunk is what gets measured.
bool small_png(const std::string& path, const std::function<void(png_structp)>& before_rows = nullptr) {
    return write_png(path, 4, 4, 8, PNG_COLOR_TYPE_RGBA, false, before_rows,
                     [](int, uint8_t* r) { std::memset(r, 0x80, 16); });
}

// A zlib stream that inflates to about 1,000 times its size: one deflated
// megabyte of zeros, flushed so that copies of it follow each other as
// further blocks of the same stream. Its checksum is left wrong; a reader
// that gets that far has already inflated everything.
std::vector<uint8_t> zlib_bomb(size_t bytes) {
    std::vector<uint8_t> zeros(1 << 20, 0), piece(1 << 16);
    z_stream z{};
    // The negative window size asks for raw deflate data with no header or checksum. That is what
    // lets the piece be repeated; the two header bytes are put in front once, by hand.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    z.next_in = zeros.data();
    z.avail_in = static_cast<uInt>(zeros.size());
    z.next_out = piece.data();
    z.avail_out = static_cast<uInt>(piece.size());
    // A full flush ends on a byte boundary and forgets earlier data, so each copy can be decoded
    // after any other. Z_FINISH would mark the block as the last, and a reader would stop after
    // the first copy.
    deflate(&z, Z_FULL_FLUSH);
    piece.resize(piece.size() - z.avail_out);
    deflateEnd(&z);
    std::vector<uint8_t> out = {0x78, 0xDA};
    while (out.size() + piece.size() + 6 <= bytes) out.insert(out.end(), piece.begin(), piece.end());
    out.insert(out.end(), {0x03, 0x00, 0, 0, 0, 0});  // an empty last block, and the checksum
    return out;
}

std::vector<uint8_t> jpeg_bytes(int w, int h, int components, bool progressive) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // libjpeg allocates this buffer and enlarges it as needed. The pointer and size are final only
    // after jpeg_finish_compress, and the memory is the caller's to free, which is why it is
    // copied out first.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = components;
    c.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    // The defaults halve the colour planes of an RGB picture both ways. Factors of 1 keep every
    // plane at full size, which gives the decoder the most blocks.
    for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(w) * components);
    while (c.next_scanline < c.image_height) {
        const int y = static_cast<int>(c.next_scanline);
        // A slope with fine detail on top, so that blocks are not flat. For x = 100, y = 50, k = 1
        // the sum is 33 + 10 + 60 + 1 + 6 = 110; larger sums wrap round at 256 in the cast.
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < components; ++k)
                row[static_cast<size_t>(x * components + k)] =
                    static_cast<uint8_t>(x / 3 + y / 5 + 60 * k + ((x * y) >> 12) + ((x ^ y) & 15));
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> out(mem, mem + size);
    jpeg_destroy_compress(&c);
    std::free(mem);
    return out;
}

// Appends bits most significant first, with the byte stuffing of JPEG data.
struct JpegBits {
    // A reference, not a copy: the bytes go straight onto the caller's vector, which has to
    // outlive this writer.
    std::vector<uint8_t>& out;
    uint32_t acc = 0;
    int n = 0;
    void put(uint32_t bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            acc = (acc << 1) | ((bits >> i) & 1);
            if (++n == 8) byte();
        }
    }
    // Called when eight bits are gathered. A data byte of 0xFF gets a zero after it, since a
    // decoder would otherwise take it and the next byte for a marker.
    void byte() {
        out.push_back(static_cast<uint8_t>(acc));
        if (static_cast<uint8_t>(acc) == 0xFF) out.push_back(0);
        acc = 0;
        n = 0;
    }
    // Fills the last byte with ones, as JPEG data ends. byte() sets n back to 0, which ends the
    // loop; on a byte boundary nothing is added.
    void finish() {
        while (n != 0) put(1, 1);
    }
};

// A grey progressive JPEG at the side limit followed, up to `bytes` or until
// the file holds `scans` scans in all, by scans that each repeat the first
// pass over the AC coefficients. Each costs a few bytes (its every block skipped by
// end-of-band runs) and makes the decoder visit every block again.
std::vector<uint8_t> jpeg_scan_flood(size_t bytes, long scans = LONG_MAX) {
    std::vector<uint8_t> out = jpeg_bytes(side, side, 1, true);
    // Scans the base picture already has count towards the total: with a limit of 100 and 6
    // present, 94 are left to add. Inside coded data 0xFF is followed by 0, so image bits are not
    // mistaken for a scan start.
    for (size_t i = 0; i + 1 < out.size(); ++i) scans -= out[i] == 0xFF && out[i + 1] == 0xDA;
    out.resize(out.size() - 2);  // the end-of-image marker comes last again
    // An AC table of two codes: 0 = a run of 2^14 blocks plus 14 bits, 10 = end of band.
    out.insert(out.end(), {0xFF, 0xC4, 0x00, 0x15, 0x10, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0x00});
    std::vector<uint8_t> scan = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x01, 0x3F, 0x00};
    // The writer appends to the scan header itself, so the coded bits follow it and the whole scan
    // can be copied as one piece.
    JpegBits bits{scan};
    // At 2048 pixels a side this is 256 * 256 = 65,536 blocks. Two runs of 32,767 stop two short,
    // so the rounding up gives three. Each run is one code bit and 14 bits of ones, 2^14 + 16,383
    // blocks.
    const int blocks = (side / 8) * (side / 8);
    for (int run = 0; run < (blocks + 32766) / 32767; ++run) {  // runs of 32,767 blocks cover them all
        bits.put(0, 1);
        bits.put(0x3FFF, 14);
    }
    bits.finish();
    // Stops at whichever limit comes first, the scan count or the size; the 2 keeps room for the
    // end marker, so the additions stay within `bytes`.
    for (long n = 0; n < scans && out.size() + scan.size() + 2 <= bytes; ++n)
        out.insert(out.end(), scan.begin(), scan.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// A WAV header; block_align 0 means that of plain PCM.
std::vector<uint8_t> wav_header(uint16_t format, int channels, uint32_t rate, int bits, uint32_t data_bytes,
                                const std::vector<uint8_t>& fmt_extra = {}, uint16_t block_align = 0,
                                uint32_t byte_rate = 0) {
    std::vector<uint8_t> v;
    const uint32_t fmt_size = 16 + static_cast<uint32_t>(fmt_extra.size());
    // Bytes in one frame of all channels: 8 channels of 32 bits give 32. For 4-bit mono the
    // division gives 0, so the ADPCM case passes its own block size.
    if (block_align == 0) block_align = static_cast<uint16_t>(channels * bits / 8);
    if (byte_rate == 0) byte_rate = rate * block_align;
    put_text(v, "RIFF");
    // Counts everything after this field: "WAVE", the two chunk headers, the format and the data.
    // With no extra format bytes the whole header is 44 bytes, the number the PCM cases take off
    // the limit.
    put32le(v, 4 + 8 + fmt_size + 8 + data_bytes);
    put_text(v, "WAVEfmt ");
    put32le(v, fmt_size);
    put16le(v, format);
    put16le(v, static_cast<uint16_t>(channels));
    put32le(v, rate);
    put32le(v, byte_rate);
    put16le(v, block_align);
    put16le(v, static_cast<uint16_t>(bits));
    v.insert(v.end(), fmt_extra.begin(), fmt_extra.end());
    put_text(v, "data");
    put32le(v, data_bytes);
    return v;
}

// The lowest rate at which `frames` still last a minute at most, the
// longest effect the kit accepts.
uint32_t rate_for_a_minute(uint64_t frames) { return static_cast<uint32_t>((frames + 59) / 60); }

void write_wav(const std::string& path, const std::vector<uint8_t>& header, size_t data_bytes) {
    std::vector<uint8_t> v = header;
    // A fixed seed makes the same file on every run, so figures from two runs can be compared.
    std::mt19937 rng(7);
    v.reserve(header.size() + data_bytes);
    for (size_t i = 0; i < data_bytes; ++i) v.push_back(static_cast<uint8_t>(rng()));
    write_bytes(path, v);
}

// Rewrites the serial number of every page (and so its checksum), so copies
// of one stream can follow each other as the links of a chain.
void reserialise(std::vector<uint8_t>& ogg, uint32_t serial) {
    // Steps from page to page, so the buffer must hold whole pages from its first byte. The body
    // length is the sum of the segment table: segments of 255 and 45 give 300, and with 27 header
    // bytes and 2 table bytes the next page starts 329 further on.
    for (size_t at = 0; at + 27 <= ogg.size();) {
        uint8_t* h = ogg.data() + at;
        const int segments = h[26];
        size_t body = 0;
        for (int k = 0; k < segments; ++k) body += h[27 + k];
        for (int i = 0; i < 4; ++i) h[14 + i] = static_cast<uint8_t>(serial >> (8 * i));
        ogg_page page{h, 27 + segments, h + 27 + segments, static_cast<long>(body)};
        // The checksum covers the serial number, so it has to be set after the new one is in
        // place; a reader would otherwise drop the page as damaged.
        ogg_page_checksum_set(&page);
        at += 27 + static_cast<size_t>(segments) + body;
    }
}

// ---- the cases ---------------------------------------------------------------------

struct Case {
    const char* name;
    const char* kind;  // png, jpeg, wav or ogg: the shipped file it is compared with
    std::string what;
    std::function<bool(const std::string&)> make;
};

constexpr long long mb16 = kit::max_picture_bytes, mb64 = kit::max_ogg_bytes;
const std::string side_text = std::to_string(side) + "x" + std::to_string(side);

std::vector<Case> cases() {
    std::vector<Case> c;
    c.push_back({"png_side_limit_rgba16_interlaced", "png",
                 side_text + ", 16-bit RGBA, Adam7, every row Paeth-filtered, translucent", [](const std::string& p) {
                     return write_png(p, side, side, 16, PNG_COLOR_TYPE_RGBA, true, nullptr, [](int, uint8_t* r) {
                         // Eight bytes a pixel, two for each of four samples, which fills exactly
                         // the row that write_png sized for 16-bit RGBA.
                         for (int x = 0; x < side; ++x) {
                             const uint8_t px[8] = {0xC8, 0x11, 0x64, 0x22, 0x32, 0x33, 0x80, 0x44};
                             std::memcpy(r + 8 * x, px, 8);
                         }
                     });
                 }});
    c.push_back({"png_text_chunk_16mb", "png", "4x4 with a tEXt chunk filling the file to 16 MB",
                 [](const std::string& p) {
                     return small_png(p, [](png_structp png) {
                         // The 200 bytes held back leave room for the rest of the PNG, so the file
                         // stays under the size limit and is not turned away for its length alone.
                         std::vector<uint8_t> text(static_cast<size_t>(mb16) - 200, 'a');
                         // Copies 8 bytes for a 7-letter word on purpose: the closing zero is what
                         // separates the keyword from the text in this chunk.
                         std::memcpy(text.data(), "Comment", 8);
                         png_write_chunk(png, reinterpret_cast<png_const_bytep>("tEXt"), text.data(), text.size());
                     });
                 }});
    c.push_back({"png_ztxt_bomb_16mb", "png", "4x4 with a 16 MB zTXt chunk that inflates to some 16 GB",
                 [](const std::string& p) {
                     return small_png(p, [](png_structp png) {
                         std::vector<uint8_t> chunk = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
                         const std::vector<uint8_t> z = zlib_bomb(static_cast<size_t>(mb16) - 300);
                         chunk.insert(chunk.end(), z.begin(), z.end());
                         png_write_chunk(png, reinterpret_cast<png_const_bytep>("zTXt"), chunk.data(), chunk.size());
                     });
                 }});
    c.push_back({"png_over_limit", "png", "a small PNG padded to 16 MB and one byte", [](const std::string& p) {
                     // The file starts with a complete small PNG, so its size is what sets it
                     // apart from one that loads.
                     if (!small_png(p)) return false;
                     pad_to(p, mb16 + 1, 0);
                     return true;
                 }});
    // Opening a FIFO for reading waits until someone opens it for writing, and nobody does here. A
    // loader that opened it the plain way would hang until the cap.
    c.push_back({"png_fifo", "png", "a FIFO in place of a picture",
                 [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }});
    c.push_back({"jpeg_side_limit_progressive", "jpeg", side_text + " colour progressive, no subsampling",
                 [](const std::string& p) {
                     write_bytes(p, jpeg_bytes(side, side, 3, true));
                     return true;
                 }});
    c.push_back({"jpeg_scans_at_limit", "jpeg", side_text + " grey progressive, scans up to the limit",
                 [](const std::string& p) {
                     write_bytes(p, jpeg_scan_flood(static_cast<size_t>(mb16), kit::max_jpeg_scans));
                     return true;
                 }});
    c.push_back({"jpeg_scan_flood_16mb", "jpeg", side_text + " grey progressive, then repeated scans up to 16 MB",
                 [](const std::string& p) {
                     write_bytes(p, jpeg_scan_flood(static_cast<size_t>(mb16)));
                     return true;
                 }});
    c.push_back({"wav_pcm8_mono_8khz_16mb", "wav", "16 MB of 8-bit mono at 8 kHz (35 minutes)",
                 [](const std::string& p) {
                     const size_t data = static_cast<size_t>(mb16) - 44;
                     write_wav(p, wav_header(1, 1, 8000, 8, static_cast<uint32_t>(data)), data);
                     return true;
                 }});
    c.push_back({"wav_pcm8_mono_16mb_one_minute", "wav",
                 "16 MB of 8-bit mono at the lowest rate that is still a minute (280 kHz)", [](const std::string& p) {
                     const size_t data = static_cast<size_t>(mb16) - 44;
                     // With 16,777,172 frames the rate comes to 279,620 Hz. Rounding it down
                     // instead would make the sound slightly longer than a minute.
                     write_wav(p, wav_header(1, 1, rate_for_a_minute(data), 8, static_cast<uint32_t>(data)), data);
                     return true;
                 }});
    c.push_back({"wav_ima_adpcm_16mb_one_minute", "wav",
                 "16 MB of 4-bit IMA ADPCM mono (SDL decodes it to 64 MB) at the lowest rate that is a minute",
                 [](const std::string& p) {
                     const uint16_t block = 2048;
                     // The 4 bytes at the head of a block hold its first sample and each other
                     // byte holds two, so 2048 bytes give 2044 * 2 + 1 = 4089 samples.
                     const int per_block = (block - 4) * 2 + 1;
                     // Whole blocks only, with 60 bytes kept for the header, which is 48 bytes
                     // here because of the extra format fields. That makes 8,191 blocks and a rate
                     // of 558,217 Hz.
                     const size_t blocks = (static_cast<size_t>(mb16) - 60) / block;
                     std::vector<uint8_t> extra;
                     put16le(extra, 2);
                     put16le(extra, static_cast<uint16_t>(per_block));
                     const uint32_t rate = rate_for_a_minute(static_cast<uint64_t>(blocks) * per_block);
                     const uint32_t data = static_cast<uint32_t>(blocks * block);
                     std::vector<uint8_t> v = wav_header(0x11, 1, rate, 4, data, extra, block,
                                                         static_cast<uint32_t>(uint64_t{rate} * block / per_block));
                     std::mt19937 rng(11);
                     for (size_t b = 0; b < blocks; ++b) {
                         v.insert(v.end(), {0, 0, 40, 0});  // first sample 0, step index 40
                         for (int i = 4; i < block; ++i) v.push_back(static_cast<uint8_t>(rng()));
                     }
                     write_bytes(p, v);
                     return true;
                 }});
    c.push_back({"wav_float32_8ch_16mb_one_minute", "wav",
                 "16 MB of 32-bit float in 8 channels at the lowest rate that is a minute", [](const std::string& p) {
                     // A frame is 8 channels of 4 bytes, hence 32. The 524,286 whole frames that
                     // fit give a rate of 8,739 Hz.
                     const size_t frames = (static_cast<size_t>(mb16) - 44) / 32;
                     std::vector<uint8_t> v =
                         wav_header(3, 8, rate_for_a_minute(frames), 32, static_cast<uint32_t>(frames * 32));
                     std::mt19937 rng(5);
                     std::uniform_real_distribution<float> d(-1, 1);
                     for (size_t i = 0; i < frames * 8; ++i) {
                         const float s = d(rng);
                         uint8_t b[4];
                         // Copies the float in the host's byte order, which matches the file's
                         // only on a little-endian machine.
                         std::memcpy(b, &s, 4);
                         v.insert(v.end(), b, b + 4);
                     }
                     write_bytes(p, v);
                     return true;
                 }});
    c.push_back({"wav_over_limit", "wav", "a second of WAV padded to 16 MB and one byte", [](const std::string& p) {
                     write_bytes(p, make_wav(std::vector<int16_t>(88200, 0), 44100, 2));
                     pad_to(p, mb16 + 1, 0);
                     return true;
                 }});
    c.push_back({"ogg_random_junk_64mb", "ogg", "a second of Vorbis, then random bytes up to 64 MB",
                 [](const std::string& p) {
                     std::vector<uint8_t> v = make_ogg(tone(44100, 44100), 44100, 2);
                     std::mt19937 rng(3);
                     while (v.size() < static_cast<size_t>(mb64)) v.push_back(static_cast<uint8_t>(rng()));
                     write_bytes(p, v);
                     return true;
                 }});
    c.push_back({"ogg_capture_patterns_64mb", "ogg",
                 "a second of Vorbis, then \"OggS\" over and over up to 64 MB (a false page start every 4 bytes)",
                 [](const std::string& p) {
                     std::vector<uint8_t> v = make_ogg(tone(44100, 44100), 44100, 2);
                     while (v.size() < static_cast<size_t>(mb64)) put_text(v, "OggS");
                     // Text is added four bytes at a time and may run past the limit, so the end
                     // is cut to the exact size.
                     v.resize(static_cast<size_t>(mb64));
                     write_bytes(p, v);
                     return true;
                 }});
    c.push_back({"ogg_chained_links_64mb", "ogg", "64 MB of tiny Vorbis streams chained: some 24,000 links",
                 [](const std::string& p) {
                     std::vector<uint8_t> link = make_ogg(tone(256, 8000), 8000, 1);
                     FILE* f = std::fopen(p.c_str(), "wb");
                     // An empty link would add nothing to the size, and the loop below would have
                     // no end.
                     if (!f || link.empty()) return false;
                     for (uint32_t n = 1; static_cast<long long>(n) * static_cast<long long>(link.size()) <= mb64; ++n) {
                         // The links of a chain need serial numbers that differ. The same buffer
                         // is renumbered in place and written again, so the stream is encoded only
                         // once.
                         reserialise(link, n);
                         std::fwrite(link.data(), 1, link.size(), f);
                     }
                     std::fclose(f);
                     return true;
                 }});
    c.push_back({"ogg_over_limit", "ogg", "a second of Vorbis padded to 64 MB and one byte", [](const std::string& p) {
                     write_bytes(p, make_ogg(tone(44100, 44100), 44100, 2));
                     pad_to(p, mb64 + 1, 0);
                     return true;
                 }});
    c.push_back({"ogg_fifo", "ogg", "a FIFO in place of a track",
                 [](const std::string& p) { return mkfifo(p.c_str(), 0600) == 0; }});
    return c;
}

// The largest shipped file of each kind, whose run the crafted ones are
// measured against.
std::map<std::string, std::string> shipped() {
    std::map<std::string, std::string> best;
    std::map<std::string, std::uintmax_t> size;
    const std::map<std::string, std::string> kind_of = {{".png", "png"}, {".jpg", "jpeg"}, {".wav", "wav"}, {".ogg", "ogg"}};
    std::error_code ec;
    // With the error code given, a missing folder yields no entries instead of an exception. The
    // map then comes back empty and main stops with a message.
    for (const auto& e : std::filesystem::recursive_directory_iterator("../dat", ec)) {
        if (!e.is_regular_file()) continue;
        // The extension has to match exactly, so names ending in .PNG or .jpeg are passed over.
        const auto k = kind_of.find(e.path().extension().string());
        if (k == kind_of.end()) continue;
        // A size not yet set reads as 0, so an empty file is not picked, and of two equal files
        // the one met first stays.
        if (e.file_size() > size[k->second]) {
            size[k->second] = e.file_size();
            best[k->second] = e.path().string();
        }
    }
    return best;
}

// Takes kilobytes and gives megabytes with the sign written out, since a change may go either way:
// 2048 gives "+2.0" and -512 gives "-0.5".
std::string mb(double kb) {
    char b[32];
    std::snprintf(b, sizeof b, "%+.1f", kb / 1024.0);
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    // This has to come first: it is the entry for the processes run_load starts, which would
    // otherwise begin the whole benchmark again.
    if (argc == 4 && std::strcmp(argv[1], "--load") == 0) return load_once(argv[2], argv[3]);
    // The cap is at least one second. Text that is not a number reads as 0 and so becomes 1.
    const double cap_s = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 10.0;
    constexpr double stall_goal_ms = 1000, memory_goal_mb = 64;

    // The shipped files, three runs each: their peak is the median.
    char dir_template[] = "/tmp/harmoa_bench_data.XXXXXX";
    // mkdtemp writes the chosen name into the array it is given, so the template must be a
    // writable array and outlive dir, which points into it.
    const char* dir = mkdtemp(dir_template);
    if (!dir) return 1;
    const std::string log = std::string(dir) + "/stderr";
    const std::map<std::string, std::string> ship = shipped();
    std::map<std::string, double> base_kb;
    for (const char* kind : {"png", "jpeg", "wav", "ogg"}) {
        const auto f = ship.find(kind);
        // Every kind needs its base. A missing one would read as 0 from the map further down, and
        // the whole peak would pass for a rise.
        if (f == ship.end()) {
            std::fprintf(stderr, "bench_data_files: no shipped %s file under ../dat\n", kind);
            rmdir(dir);
            return 1;
        }
        std::vector<double> peaks, stalls;
        for (int i = 0; i < 3; ++i) {
            const Outcome o = run_load(kind, f->second, log, cap_s);
            if (!o.finished || !o.loaded || !o.failure.empty()) {
                std::fprintf(stderr, "bench_data_files: the shipped %s did not load\n", f->second.c_str());
                rmdir(dir);
                return 1;
            }
            peaks.push_back(static_cast<double>(o.peak_kb));
            stalls.push_back(o.stall_ms());
        }
        // The median of three keeps one odd run from shifting the base that all cases of this kind
        // are measured against.
        base_kb[kind] = figures::median(peaks);
        std::printf("data_file_shipped_%s: %.1f ms, peak RSS %.1f MB (%s)\n", kind, figures::median(stalls),
                    base_kb[kind] / 1024.0, std::filesystem::path(f->second).filename().c_str());
    }

    std::string worst_stall_name, worst_memory_name;
    // Starts far below zero because a crafted file can peak lower than the shipped one. From 0, a
    // run with only negative rises would name no file.
    double worst_stall = 0, worst_memory = -1e9;
    bool worst_stall_capped = false;
    std::string over_stall, over_memory;  // the files that miss each goal
    int made = 0;
    for (const Case& c : cases()) {
        const std::string path = std::string(dir) + "/" + c.name;
        const bool ok = c.make(path);
        if (!ok) {
            std::printf("data_file_%s: not made\n", c.name);
            unlink(path.c_str());
            continue;
        }
        ++made;
        struct stat sb {};
        // Must come before the unlink below. It looks at the file without opening it, so a FIFO
        // does not block here, and its size is printed as 0.
        lstat(path.c_str(), &sb);
        const Outcome o = run_load(c.kind, path, log, cap_s);
        unlink(path.c_str());
        const double rise_kb = static_cast<double>(o.peak_kb) - base_kb[c.kind];
        const double stall = o.stall_ms();
        char line[512];
        if (!o.failure.empty())
            std::snprintf(line, sizeof line, "the loading process ended without figures (%s)", o.failure.c_str());
        else if (o.finished)
            std::snprintf(line, sizeof line, "%.1f ms, %s MB (load %.1f ms, first frame %.1f ms; %s%s)", stall,
                          mb(rise_kb).c_str(), o.load_ms, o.frame_ms, o.loaded ? "loaded" : "refused: ",
                          o.refusal.c_str());
        else
            std::snprintf(line, sizeof line, "over %.0f ms, at least %s MB (stopped at the cap, still loading)",
                          cap_s * 1000, mb(rise_kb).c_str());
        std::printf("data_file_%s: %s [%s, %.1f MB]\n", c.name, line, c.what.c_str(),
                    S_ISREG(sb.st_mode) ? static_cast<double>(sb.st_size) / (1 << 20) : 0.0);
        std::fflush(stdout);
        // A file that ends the game is counted with those that hold it up.
        if (!o.finished || stall > stall_goal_ms) over_stall += std::string(over_stall.empty() ? "" : ", ") + c.name;
        // A child that died gave no peak worth comparing, so it is left out of both worst figures,
        // though it has been counted against the stall goal just above.
        if (!o.failure.empty()) continue;
        if (rise_kb / 1024.0 > memory_goal_mb) over_memory += std::string(over_memory.empty() ? "" : ", ") + c.name;
        // A stopped run is ranked just past the cap, 10,001 for the default 10 seconds, so it
        // beats one that finished within it. Among several stopped runs the first keeps the place.
        const double stall_key = o.finished ? stall : cap_s * 1000 + 1;
        if (stall_key > worst_stall) {
            worst_stall = stall_key;
            worst_stall_name = c.name;
            worst_stall_capped = !o.finished;
        }
        if (rise_kb > worst_memory) {
            worst_memory = rise_kb;
            worst_memory_name = c.name;
        }
    }
    // Works only on an empty folder, which is why each crafted file and each log is deleted as
    // soon as its run is over.
    rmdir(dir);
    if (made == 0) return 1;
    if (worst_stall_capped)
        std::printf("data_file_worst_stall_ms: over %.0f (%s, stopped at the cap)\n", cap_s * 1000,
                    worst_stall_name.c_str());
    else
        std::printf("data_file_worst_stall_ms: %.1f (%s)\n", worst_stall, worst_stall_name.c_str());
    // The name stays empty when every file that was made ended its process without figures; there
    // is no rise to print then.
    if (!worst_memory_name.empty())
        std::printf("data_file_worst_peak_rss_rise_mb: %.1f (%s)\n", worst_memory / 1024.0, worst_memory_name.c_str());
    std::printf("goal_data_file_stall_under_1_s: %s (%d files; over: %s)\n", figures::held(over_stall.empty()), made,
                over_stall.empty() ? "none" : over_stall.c_str());
    std::printf("goal_data_file_peak_within_64_mb_of_shipped: %s (%d files; over: %s)\n",
                figures::held(over_memory.empty()), made, over_memory.empty() ? "none" : over_memory.c_str());
    // A missed goal shows only in the printed lines. The exit status is 1 for failures of the
    // setup, such as no temporary folder, no shipped file of a kind or no crafted file made.
    return 0;
}
