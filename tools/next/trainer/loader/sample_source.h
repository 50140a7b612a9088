// Turns one data file, of games (game_format.h) or an old shard (shard.h), into the positions
// the trainer is to see, as 32-byte shard records, after the filters; the counts say what each
// filter took.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "next/data/game_file.h"

namespace next::loader {

struct Sample {
    uint8_t bytes[32];  // a shard record (shard.h)
};

struct Filters {
    bool skipInCheck = true;
    bool skipNoisy = true;     // the move played is a capture or a promotion
    int32_t minPly = 16;       // positions before this ply of the game are skipped
    int32_t scoreLimit = 10000;  // |score| at or beyond it is skipped; 0 keeps every score
    int32_t holdoutPermille = 0;  // share of the games held out of training
    bool heldOutPart = false;     // keep the held-out games only, instead of the others
};

// Positions counted by the first filter that took them, in this order.
struct Counts {
    uint64_t games = 0;
    uint64_t read = 0;  // positions stored in the files read
    uint64_t kept = 0;
    uint64_t otherPart = 0;  // in games of the other side of the hold-out split
    uint64_t early = 0;
    uint64_t inCheck = 0;
    uint64_t noisy = 0;
    uint64_t extreme = 0;

    void add(const Counts& o);
};

enum class FileKind { GAMES, SHARD, UNKNOWN };
// The kind a file's header says, and the positions it stores (-1 when it cannot be read).
FileKind kindOf(const std::string& path);
int64_t storedPositions(const std::string& path);

// Reusable state of one decoding thread, so that steady decoding allocates nothing.
class SampleSource {
public:
    // Appends the kept positions of the file to `out`; false with the reason when the file is
    // damaged (what was appended is then to be dropped by the caller).
    bool decode(const std::string& path, const Filters& filters, std::vector<Sample>& out, Counts& counts,
                std::string& error);

private:
    bool decodeGames(const std::string& path, uint64_t fileHash, const Filters& filters, std::vector<Sample>& out,
                     Counts& counts, std::string& error);
    bool decodeShard(const std::string& path, uint64_t fileHash, const Filters& filters, std::vector<Sample>& out,
                     Counts& counts, std::string& error);

    next::data::Game game;
    next::data::GameReplay replay;
};

}  // namespace next::loader
