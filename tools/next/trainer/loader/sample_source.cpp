/*
 * Decodes one data file into packed 32-byte samples. The header decides whether the file is
 * replayed game by game or read record by record, and both routes then work alike: the hold-out
 * split comes first, the filters next, and what is left is packed onto the end of the caller's
 * vector. The split rests on a hash of the file's name and a unit number, so separate runs over
 * the same file agree on it. Each dropped position is charged to one counter.
 */
#include "next/trainer/loader/sample_source.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "next/data/bytes.h"
#include "next/data/shard.h"
#include "next/data/split_mix.h"

namespace next::loader {

namespace {

// The file's name without its folder, hashed: the hold-out split of a file's games does not
// depend on where the file lies or in which order the files are named.
uint64_t nameHash(const std::string& path) {
    // Without a slash the whole path is the name. "a/x.bin" and "b/x.bin" hash alike, while
    // renaming a file changes its split.
    const size_t slash = path.find_last_of('/');
    uint64_t h = 1469598103934665603ULL;
    for (size_t i = slash == std::string::npos ? 0 : slash + 1; i < path.size(); ++i) {
        h = (h ^ static_cast<uint8_t>(path[i])) * 1099511628211ULL;
    }
    return h;
}

// A pure function of its arguments, so a training run and a held-out run with the same permille
// take complementary parts. At 50, units whose hash modulo 1000 is 0 to 49 are held out; at 0 none
// are.
bool heldOut(uint64_t fileHash, uint64_t unit, int32_t permille) {
    using next::data::SplitMix;
    // The unit is mixed before the XOR; raw small numbers would let files with nearby hashes share
    // the same inputs.
    const uint64_t h = SplitMix::mix(fileHash ^ SplitMix::mix(unit + 0x9E3779B97F4A7C15ULL));
    return permille > 0 && static_cast<int32_t>(h % 1000) < permille;
}

// A shard holds no games; runs of this many records (a few games' quiet positions) are held out
// together instead.
constexpr uint64_t SHARD_HOLDOUT_UNIT = 256;

// True when the position passes the filters that need no board; counts the first that fails.
bool passes(int32_t ply, int32_t score, const Filters& f, Counts& counts) {
    // With minPly 16, ply 15 is dropped and ply 16 stays.
    if (ply < f.minPly) return ++counts.early, false;
    // The limit itself is out on both sides: at 10000, scores of 9999 and -9999 pass.
    if (f.scoreLimit > 0 && (score >= f.scoreLimit || score <= -f.scoreLimit)) return ++counts.extreme, false;
    return true;
}

}  // namespace

// A counter added to Counts must be added here too, or merged totals lose it.
void Counts::add(const Counts& o) {
    games += o.games;
    read += o.read;
    kept += o.kept;
    otherPart += o.otherPart;
    early += o.early;
    inCheck += o.inCheck;
    noisy += o.noisy;
    extreme += o.extreme;
}

FileKind kindOf(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return FileKind::UNKNOWN;
    uint8_t header[16];
    const bool got = std::fread(header, 1, 16, file) == 16;
    std::fclose(file);
    if (!got) return FileKind::UNKNOWN;
    if (next::data::validGameHeader(header)) return FileKind::GAMES;
    if (next::data::validHeader(header)) return FileKind::SHARD;
    return FileKind::UNKNOWN;
}

// Hops from one game's start block to the next by its stored position count, without replaying or
// checking a move.
int64_t storedPositions(const std::string& path) {
    const FileKind kind = kindOf(path);
    if (kind == FileKind::SHARD) return next::data::recordCount(path);
    if (kind != FileKind::GAMES) return -1;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return -1;
    int64_t total = 0;
    uint8_t start[next::data::GAME_START_BYTES];
    std::fseek(file, static_cast<long>(next::data::GAME_HEADER_BYTES), SEEK_SET);
    while (std::fread(start, 1, sizeof start, file) == sizeof start) {
        const uint16_t count = next::data::getU16(start + 34);
        total += count;
        if (std::fseek(file, static_cast<long>(count * next::data::GAME_POSITION_BYTES), SEEK_CUR) != 0) break;
    }
    std::fclose(file);
    return total;
}

// On failure, samples and counts added before the damage remain in place.
bool SampleSource::decode(const std::string& path, const Filters& filters, std::vector<Sample>& out, Counts& counts,
                          std::string& error) {
    switch (kindOf(path)) {
        case FileKind::GAMES: return decodeGames(path, nameHash(path), filters, out, counts, error);
        case FileKind::SHARD: return decodeShard(path, nameHash(path), filters, out, counts, error);
        default: error = path + ": neither a game file nor a shard"; return false;
    }
}

bool SampleSource::decodeGames(const std::string& path, uint64_t fileHash, const Filters& f, std::vector<Sample>& out,
                               Counts& counts, std::string& error) {
    next::data::GameReader reader;
    if (!reader.open(path, error)) return false;
    next::data::ReplayedPosition p;
    for (uint64_t index = 0;; ++index) {
        const auto got = reader.next(game, error);
        if (got == next::data::GameReader::Next::END) return true;
        if (got == next::data::GameReader::Next::DAMAGED) return false;
        ++counts.games;
        counts.read += game.positions.size();
        // The game is the unit, so its positions never straddle the split, and games of the other
        // part skip the replay.
        if (heldOut(fileHash, index, f.holdoutPermille) != f.heldOutPart) {
            counts.otherPart += game.positions.size();
            continue;
        }
        // The replay checks every move, so even a game whose positions all fail the filters
        // is read to its end.
        if (!replay.start(game, error)) {
            error = path + ": game " + std::to_string(index) + ": " + error;
            return false;
        }
        while (replay.next(p, error)) {
            // Ply and score are tested before check and noise, so a position in check at too early
            // a ply counts only as early.
            if (!passes(p.ply, p.score, f, counts)) continue;
            if (f.skipInCheck && p.inCheck) {
                ++counts.inCheck;
                continue;
            }
            if (f.skipNoisy && (p.capture || p.promotion)) {
                ++counts.noisy;
                continue;
            }
            out.emplace_back();
            next::data::pack(next::data::fromBoard(*p.board, p.score, p.result, p.ply), out.back().bytes);
            ++counts.kept;
        }
        // The loop ends the same way at the game's end and on a bad move; only the error text
        // tells them apart.
        if (!error.empty()) {
            error = path + ": game " + std::to_string(index) + ": " + error;
            return false;
        }
    }
}

bool SampleSource::decodeShard(const std::string& path, uint64_t fileHash, const Filters& f, std::vector<Sample>& out,
                               Counts& counts, std::string& error) {
    // A shard's records were filtered for checks and captures when they were written.
    uint64_t index = 0;
    return next::data::forEachRecord(
        path,
        [&](const next::data::Record& r) {
            ++counts.read;
            // The index advances before any filter: records 0 to 255 form unit 0, and record 256
            // opens unit 1, whatever is dropped.
            if (heldOut(fileHash, index++ / SHARD_HOLDOUT_UNIT, f.holdoutPermille) != f.heldOutPart) {
                ++counts.otherPart;
                return true;
            }
            if (!passes(r.ply, r.score, f, counts)) return true;
            out.emplace_back();
            next::data::pack(r, out.back().bytes);
            ++counts.kept;
            return true;
        },
        error);
}

}  // namespace next::loader
