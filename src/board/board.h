// One chess position with the keys of the game line that led to it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "board/tables.h"
#include "board/types.h"
#include "board/zobrist.h"

class MoveIterator;
struct MoveList;

// Undo record of one move or null move.
struct MoveBackup {
    uint64_t key;
    // The pairs below lie as in Move and Board, so each is saved by one copy.
    Square from;
    Square to;
    CastleRight whiteCastleRights;
    CastleRight blackCastleRights;
    Piece movingPiece;
    Piece capturedPiece;
    Square capturedSquare;
    Square enPassant;
    int32_t halfMoveClock;
    // Set only by a castling. Side by side, so one store clears and one load tests all four.
    bool whiteCastledKingSide;
    bool whiteCastledQueenSide;
    bool blackCastledKingSide;
    bool blackCastledQueenSide;
    bool hasCapture;
    bool hasPromotion;
    // Made by the general path (promotion, castling, rights lost, en passant), so taken back by it.
    bool special;

    void clearCastlingFlags() {
        const uint32_t none = 0;
        std::memcpy(&whiteCastledKingSide, &none, sizeof(none));
    }
    bool castled() const {
        uint32_t flags;
        std::memcpy(&flags, &whiteCastledKingSide, sizeof(flags));
        return flags != 0;
    }
};
static_assert(offsetof(MoveBackup, blackCastledQueenSide) == offsetof(MoveBackup, whiteCastledKingSide) + 3);
static_assert(offsetof(MoveBackup, to) == offsetof(MoveBackup, from) + 4);
static_assert(offsetof(MoveBackup, blackCastleRights) == offsetof(MoveBackup, whiteCastleRights) + 4);

// What the legality test of a generated move needs of its position, worked out once for all its
// moves: the king of the side to move, the checking pieces, the squares a move other than the
// king's must reach while in check, and the pinned pieces of that side.
struct LegalityInfo {
    Bitboard pinned;
    Bitboard checkers;
    Bitboard evasions;  // every square outside check
    Square king;        // NO_SQUARE unless the side has exactly one king; then each move is worked out whole
    PieceColor side;
};

constexpr int KEY_HISTORY_SIZE = 1024;

// Highest move counter a position set up from outside may keep. The search adds at most about
// sixty plies on top, so the key history can never be indexed past its end; a longer game line
// drops its oldest keys, which no repetition can involve any more.
constexpr int32_t MAX_GAME_COUNTER = 768;

inline constexpr const char* START_POSITION_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// How a FEN's castling field is read, and how a castling move is written.
enum class CastlingMode : int32_t {
    // "KQ", "K" and "Q" found anywhere in the field (and the same in lower case), the king on e1
    // or e8 and the rooks in the corners; castling is the king's two-square move (e1g1).
    CLASSIC,
    // Every letter read on its own: K and Q (the outermost rook on that side of the king) and the
    // rook's file letter (Shredder-FEN and X-FEN); the same squares and moves as CLASSIC.
    STANDARD,
    // The letters of STANDARD with the king and its rooks anywhere on the back rank (Chess960);
    // castling is the king taking its own rook (e1h1, b1a1), which no other move can be.
    CHESS960
};

// Where the castlings of a position start and what they need. Fixed when a FEN is read: a right
// can only be lost, never moved, so the squares of a game never change. Side index 0 is the king
// side, 1 the queen side.
struct CastlingSetup {
    Square king[2];
    Square rook[2][2];
    // The destination of the generated move: the king's target, or in Chess960 the rook's square.
    Square moveTo[2][2];
    // Every square between the king and its target and between the rook and its target, both
    // targets included, the king's and the rook's own squares left out.
    Bitboard mustBeEmpty[2][2];
    // The king's square, its target and every square between: none may be attacked.
    Bitboard kingPath[2][2];
    // Squares on which a move may drop a right (the kings' and the rooks' homes).
    Bitboard homes;
    // Rights of both colours (white * 4 + black) that survive a move leaving or reaching the
    // square. While a colour holds a right its king and that rook stand at home (the FEN reader
    // and this table keep it so), so anything leaving the king's home is that king and anything
    // leaving a rook's home is that rook. Arriving on a rook's home whose right is still held can
    // only be the capture of that rook; arriving on a king's home while its rights are held can
    // only be the capture of that king, which a set-up position with the side not to move in
    // check allows: the rights go with it, or the next castling would move the captor.
    int32_t rightsKept[64];
};

inline constexpr int castlingSideIndex(CastleRight side) {
    return side == KING_SIDE_CASTLE ? 0 : 1;
}

// The four squares of one castling.
struct CastlingSquares {
    Square kingFrom;
    Square kingTo;
    Square rookFrom;
    Square rookTo;
};

class Board {
public:
    Board();
    Board(const Board&) = default;
    Board& operator=(const Board&) = default;
    virtual ~Board();

    // FEN, diagram and keys. A FEN read in CHESS960 mode leaves the board in that mode.
    void loadFromFen(const std::string& fen, CastlingMode mode = CastlingMode::CLASSIC);
    void setStartPosition(CastlingMode mode = CastlingMode::CLASSIC);
    // The position as FEN text, with the given full-move number; the castling field is KQkq, in
    // Chess960 a rook's file letter where K or Q would name another rook (X-FEN).
    std::string toFen(int32_t fullMoveNumber) const;
    void printBoard(const std::string& prefix) const;
    uint64_t getKey() const { return key; }
    uint64_t generateKey() const;
    // The key doMove would give for a move that is not a promotion, castling or en passant and
    // keeps the castling rights; only a hint of where a table slot lies, never a key to compare.
    uint64_t keyHintAfter(const Move& move) const;

    // Attacks and generation.
    Bitboard getBishopAttacks(Square square, Bitboard occupancy) const;
    Bitboard getRookAttacks(Square square, Bitboard occupancy) const;
    Bitboard getQueenAttacks(Square square) const;
    bool isAttacked(PieceColor color, PieceType type) const;
    // After doMove filled the backup with a move of `side`: isAttacked(side, KING), found with
    // less work. `wasInCheck` must be isAttacked(side, KING) of the position before the move.
    bool kingAttackedAfter(PieceColor side, const MoveBackup& backup, bool wasInCheck) const;
    bool canCastle(PieceColor color, CastleRight side) const;
    // Whether a generated move of this position (or one read through findLegalMove) is a
    // castling, and the squares its king and rook leave and reach.
    bool isCastling(const Move& move) const;
    CastlingSquares castlingSquares(const Move& move) const;
    // Legality of a move generated for the side to move, without making it: the same answer as
    // doMove followed by !isAttacked(side, KING), for any position. The info is prepared for the
    // position the move was generated in.
    void prepareLegality(LegalityInfo& info) const;
    bool isLegal(const Move& move, const LegalityInfo& info) const;
    // The number of generated moves of the side to move that pass that test.
    uint64_t countLegalMoves() const;
    void generateCaptures(MoveIterator& moves, PieceColor color) const;
    void generateNonCaptures(MoveIterator& moves, PieceColor color) const;
    // The same into a list of the caller's, for move storage that needs no iterator.
    void generateCaptures(MoveList& moves, PieceColor color) const;
    void generateNonCaptures(MoveList& moves, PieceColor color) const;

    // Making and taking back moves.
    void doMove(const Move& move, MoveBackup& backup);
    void undoMove(const MoveBackup& backup);
    void doNullMove(MoveBackup& backup);
    void undoNullMove(const MoveBackup& backup);
    void loadFromMoves(const std::string& moves);
    // Plays a blank-separated coordinate move list from the current position, stopping at the
    // first token that is not a legal move here; returns the number of moves played.
    int playMoves(const std::string& moves);

    // The legal move of this position with these squares and promotion, if there is one.
    // Outside text is only ever played through this test.
    bool findLegalMove(Square from, Square to, int32_t promotionPiece, Move& found);
    // The generated move of the side to move with these squares and promotion, as the generators
    // write it (its type included), if they write one: the same answer as looking it up in
    // generateCaptures and generateNonCaptures, without generating. Any values are safe.
    bool findPseudoLegalMove(Square from, Square to, int32_t promotionPiece, Move& found) const;
    bool hasLegalMove();

    // Self-test report and its clock.
    void perft();
    static int64_t getTickCount();

    Bitboard occupancy() const { return colorPieces[WHITE] | colorPieces[BLACK]; }

    uint64_t key;
    Bitboard pieces[13];
    CastleRight castleRights[2];
    bool hasCastled[2];
    Square enPassant;
    PieceColor sideToMove;
    Piece squares[64];
    Bitboard colorPieces[2];
    uint64_t keyHistory[KEY_HISTORY_SIZE];
    int32_t moveCounter;
    int32_t halfMoveClock;
    // Castling is written as the king taking its own rook (set by a FEN read in CHESS960 mode).
    bool chess960;
    CastlingSetup castling;

private:
    bool kingAttackedAlongLine(Square king, PieceColor enemy, Bitboard fromBit) const;
    bool kingAttackedAfterSlow(PieceColor side) const;
    void putPiece(Piece piece, Square square);
    void liftPiece(Piece piece, Square square);
    void storeHistory();
    // The rare parts of a make and take-back, kept off the common path.
    void doSpecialMove(const Move& move, MoveBackup& backup);
    void recordUndo(const Move& move, Piece moving, Piece captured, bool promotion, bool special,
                    MoveBackup& backup) const;
    uint64_t takeEnPassant(Square pawnSquare, PieceColor side, MoveBackup& backup);
    uint64_t updateCastling(Square from, Square to);
    void doCastling(const Move& move, MoveBackup& backup);
    void undoCastling(const MoveBackup& backup);
    void undoSpecialMove(const MoveBackup& backup);
    // The castling squares of the standard game, and the rights read from a FEN field.
    void setClassicCastling();
    void setCastlingRook(PieceColor color, int sideIndex, Square rook);
    void readCastlingField(const std::string& field, CastlingMode mode);
    void keepHistoryRoom();
    // Attack test of one square by the pieces of a colour; the pawn test looks from the
    // viewer's side, which for a path square of castling is the castling colour.
    bool squareAttacked(Square square, PieceColor attacker, PieceColor viewer, Bitboard occupied) const;
};

// The squares of the standard game's castlings, where a move may drop a right.
inline constexpr Bitboard CASTLING_HOMES = squareToBitboard[A1] | squareToBitboard[E1] | squareToBitboard[H1] |
                                           squareToBitboard[A8] | squareToBitboard[E8] | squareToBitboard[H8];

// Piece codes of the pawns as a bit set, for a test without a table.
inline constexpr uint32_t PAWN_PIECES = (1u << WHITE_PAWN) | (1u << BLACK_PAWN);
inline constexpr uint32_t KING_PIECES = (1u << WHITE_KING) | (1u << BLACK_KING);

namespace slider_detail {

// Slider attacks are looked up one line at a time in small tables (8 KB together, so they stay
// in the first-level cache next to the search's own tables): the six inner squares of the line
// are gathered into an index by one multiplication, and the table gives the attacks from the
// square's place on the line for that occupancy. The gathering is done in 32-bit halves on a
// 32-bit target, where a 64-bit multiplication and shift take several instructions.

// A rank or a diagonal meets every file at most once, so its squares can be gathered by file:
// bits 0-5 of the index are the occupancy of files b-g on the line.
inline constexpr uint32_t indexByFile(Bitboard onLine) {
#if UINTPTR_MAX > 0xFFFFFFFFu
    return static_cast<uint32_t>((onLine * 0x0202020202020202ULL) >> 58);
#else
    // Ranks r and r + 4 of the line lie on different files, so the halves fold into one word.
    const uint32_t folded = static_cast<uint32_t>(onLine) | static_cast<uint32_t>(onLine >> 32);
    return (folded * 0x02020202u) >> 26;
#endif
}

// The six inner squares of the file (ranks 2-7), as an index whose bit order only the table
// below needs to know.
inline constexpr uint32_t indexOfFile(Bitboard occupied, Square square) {
    const int file = square & 7;
#if UINTPTR_MAX > 0xFFFFFFFFu
    return static_cast<uint32_t>((((occupied >> file) & 0x0001010101010100ULL) * 0x0004081020408000ULL) >> 58);
#else
    const uint32_t low = (static_cast<uint32_t>(occupied) >> file) & 0x01010100u;
    const uint32_t high = (static_cast<uint32_t>(occupied >> 32) >> file) & 0x00010101u;
    return ((low * 0x01020408u) >> 25) | ((high * 0x01020408u) >> 21);
#endif
}

// Attacks on the first rank from a file, the rank's other squares set as in the index;
// repeated on every rank, so that a line through the square keeps its own squares of it. A
// 32-bit target keeps one half, which serves for both.
#if UINTPTR_MAX > 0xFFFFFFFFu
using FilledRank = Bitboard;
#else
using FilledRank = uint32_t;
#endif
inline constexpr std::array<std::array<FilledRank, 64>, 8> filledRankAttacks = [] {
    std::array<std::array<FilledRank, 64>, 8> out{};
    for (int file = 0; file < 8; ++file) {
        for (uint32_t index = 0; index < 64; ++index) {
            const uint32_t occupied = index << 1;
            uint32_t attacks = 0;
            for (int f = file + 1; f < 8; ++f) {
                attacks |= 1u << f;
                if (occupied & (1u << f)) break;
            }
            for (int f = file - 1; f >= 0; --f) {
                attacks |= 1u << f;
                if (occupied & (1u << f)) break;
            }
            out[file][index] = static_cast<FilledRank>(Bitboard(attacks) * FILE_A);
        }
    }
    return out;
}();

// Attacks on file a from a rank, for each inner occupancy of the file, under its index.
inline constexpr std::array<std::array<Bitboard, 64>, 8> fileAAttacks = [] {
    std::array<std::array<Bitboard, 64>, 8> out{};
    for (int rank = 0; rank < 8; ++rank) {
        for (uint32_t inner = 0; inner < 64; ++inner) {
            Bitboard occupied = 0;
            for (int r = 1; r < 7; ++r) {
                if (inner & (1u << (r - 1))) occupied |= Bitboard(1) << (8 * r);
            }
            Bitboard attacks = 0;
            for (int r = rank + 1; r < 8; ++r) {
                attacks |= Bitboard(1) << (8 * r);
                if (occupied & (Bitboard(1) << (8 * r))) break;
            }
            for (int r = rank - 1; r >= 0; --r) {
                attacks |= Bitboard(1) << (8 * r);
                if (occupied & (Bitboard(1) << (8 * r))) break;
            }
            out[rank][indexOfFile(occupied, A1)] = attacks;
        }
    }
    return out;
}();

// The file index must tell all 64 inner occupancies apart, whatever stands on the file's ends
// and on the other files.
inline constexpr bool fileIndexIsExact = [] {
    bool seen[64] = {};
    for (uint32_t inner = 0; inner < 64; ++inner) {
        Bitboard occupied = 0;
        for (int r = 1; r < 7; ++r) {
            if (inner & (1u << (r - 1))) occupied |= Bitboard(1) << (8 * r);
        }
        const uint32_t index = indexOfFile(occupied, A1);
        if (index >= 64 || seen[index] || indexOfFile(occupied | ~0x0001010101010100ULL, A1) != index) return false;
        seen[index] = true;
    }
    return true;
}();
static_assert(fileIndexIsExact);

// Attacks along a rank or diagonal through the square (the mask of that line, the square excluded).
inline Bitboard acrossFiles(Bitboard line, Square square, Bitboard occupied) {
#if UINTPTR_MAX > 0xFFFFFFFFu
    return line & filledRankAttacks[square & 7][indexByFile(occupied & line)];
#else
    // indexByFile spelt out in halves, whose line halves then also mask the answer.
    const uint32_t lineLow = static_cast<uint32_t>(line);
    const uint32_t lineHigh = static_cast<uint32_t>(line >> 32);
    const uint32_t folded = (static_cast<uint32_t>(occupied) & lineLow) | (static_cast<uint32_t>(occupied >> 32) & lineHigh);
    const uint32_t filled = filledRankAttacks[square & 7][(folded * 0x02020202u) >> 26];
    return (Bitboard(lineHigh & filled) << 32) | (lineLow & filled);
#endif
}

inline Bitboard alongFile(Square square, Bitboard occupied) {
    const Bitboard onFileA = fileAAttacks[square >> 3][indexOfFile(occupied, square)];
#if UINTPTR_MAX > 0xFFFFFFFFu
    return onFileA << (square & 7);
#else
    // Each half of file a stays inside its half when moved to another file.
    const uint32_t low = static_cast<uint32_t>(onFileA) << (square & 7);
    const uint32_t high = static_cast<uint32_t>(onFileA >> 32) << (square & 7);
    return (Bitboard(high) << 32) | low;
#endif
}

// The two lines of each slider together; the generators and the legality test call these on
// tables alone, the board's members below for everyone else.
inline Bitboard bishopAttacks(Square square, Bitboard occupied) {
    return acrossFiles(diagonalMask[square], square, occupied) | acrossFiles(antiDiagonalMask[square], square, occupied);
}

inline Bitboard rookAttacks(Square square, Bitboard occupied) {
    return alongFile(square, occupied) | acrossFiles(rankMask[square], square, occupied);
}

}  // namespace slider_detail

// Inline because evaluation and generation call them in their inner loops.
inline Bitboard Board::getBishopAttacks(Square square, Bitboard occupied) const {
    return slider_detail::bishopAttacks(square, occupied);
}

inline Bitboard Board::getRookAttacks(Square square, Bitboard occupied) const {
    return slider_detail::rookAttacks(square, occupied);
}

// The squares a piece of the type attacks from the square with the given occupancy: a pawn of
// the colour its two captures, any other piece every square it moves to or takes on. The one
// switch over piece types that generation checks, exchanges and mobility all go through.
inline Bitboard pieceAttacks(PieceType type, PieceColor color, Square square, Bitboard occupied) {
    switch (type) {
        case PAWN: return pawnCaptures[color][square];
        case KNIGHT: return knightMoves[square];
        case BISHOP: return slider_detail::bishopAttacks(square, occupied);
        case ROOK: return slider_detail::rookAttacks(square, occupied);
        case QUEEN: return slider_detail::bishopAttacks(square, occupied) | slider_detail::rookAttacks(square, occupied);
        case KING: return kingMoves[square];
        default: return 0;
    }
}

// Inline: quiescence asks after every capture whether the mover's king is left attacked, and
// the call itself cost as much as a third of the test on a 32-bit target.
inline bool Board::squareAttacked(Square square, PieceColor attacker, PieceColor viewer, Bitboard occupied) const {
    const Bitboard* enemy = pieces + attacker * 6;
    if ((knightMoves[square] & enemy[KNIGHT]) | (pawnCaptures[viewer][square] & enemy[PAWN]) |
        (kingMoves[square] & enemy[KING])) {
        return true;
    }
    // A line is worth scanning only when an enemy slider of its kind stands somewhere on it.
    const Bitboard diagonal = (enemy[BISHOP] | enemy[QUEEN]) & diagonalLines[square];
    if (diagonal != 0) {
        if ((diagonal & diagonalMask[square]) &&
            (slider_detail::acrossFiles(diagonalMask[square], square, occupied) & diagonal)) {
            return true;
        }
        if ((diagonal & antiDiagonalMask[square]) &&
            (slider_detail::acrossFiles(antiDiagonalMask[square], square, occupied) & diagonal)) {
            return true;
        }
    }
    const Bitboard straight = (enemy[ROOK] | enemy[QUEEN]) & straightLines[square];
    if (straight != 0) {
        if ((straight & fileMask[square]) && (slider_detail::alongFile(square, occupied) & straight)) return true;
        if ((straight & rankMask[square]) && (slider_detail::acrossFiles(rankMask[square], square, occupied) & straight)) {
            return true;
        }
    }
    return false;
}

inline bool Board::isAttacked(PieceColor color, PieceType type) const {
    const Bitboard own = pieces[makePiece[color][type]];
    if (own == 0) return false;
    return squareAttacked(bitScanForward(own), opponent(color), color, occupancy());
}

// Outside check, a move other than the king's and other than en passant (two squares emptied)
// can expose the king only along the line from the king through the square it left, on the far
// side of it: enemy pieces only lost one, and the near side held no attacker before and holds
// none now. Everything else takes the whole attack test.
inline bool Board::kingAttackedAfter(PieceColor side, const MoveBackup& backup, bool wasInCheck) const {
    const Bitboard kings = pieces[side * 6 + KING];
    // The general make path covers en passant (and castling, which moves the king); promotions,
    // its other moves, are rare enough to take the whole test too.
    const bool kingMove = ((1u << backup.movingPiece) & KING_PIECES) != 0;
    if (wasInCheck | backup.special | kingMove | (kings == 0)) return kingAttackedAfterSlow(side);
    const Square king = bitScanForward(kings);
    const Bitboard fromBit = squareToBitboard[backup.from];
    if ((queenLines[king] & fromBit) == 0) return false;
    return kingAttackedAlongLine(king, opponent(side), fromBit);
}

inline uint64_t Board::keyHintAfter(const Move& move) const {
    const Piece moving = squares[move.from];
    const Piece captured = squares[move.to];
    uint64_t k = key ^ sideKey ^ pieceKey[moving][move.from] ^ pieceKey[moving][move.to];
    if (captured != EMPTY) k ^= pieceKey[captured][move.to];
    if (enPassant != NO_SQUARE) k ^= enPassantKey[enPassant & 7];
    if (((1u << moving) & PAWN_PIECES) != 0 && (move.from ^ move.to) == 16) k ^= enPassantKey[move.to & 7];
    return k;
}

// The mask only guards memory: callers keep moveCounter far below the history's size.
inline void Board::storeHistory() {
    keyHistory[moveCounter & (KEY_HISTORY_SIZE - 1)] = key;
}

// What undoMove needs to restore, taken before a move changes the board; the pairs (from and
// to, the two castling rights) are copied at once.
inline void Board::recordUndo(const Move& move, Piece moving, Piece captured, bool promotion, bool special,
                              MoveBackup& backup) const {
    backup.key = key;
    std::memcpy(&backup.from, &move.from, 2 * sizeof(Square));
    std::memcpy(&backup.whiteCastleRights, castleRights, 2 * sizeof(CastleRight));
    backup.movingPiece = moving;
    backup.capturedPiece = captured;
    backup.capturedSquare = captured != EMPTY ? move.to : NO_SQUARE;
    backup.enPassant = enPassant;
    backup.halfMoveClock = halfMoveClock;
    backup.clearCastlingFlags();
    backup.hasCapture = captured != EMPTY;
    backup.hasPromotion = promotion;
    backup.special = special;
}

// The common make and take-back are inline: they run at every node and in the self-test loop.
inline void Board::doMove(const Move& move, MoveBackup& backup) {
    const Square from = move.from;
    const Square to = move.to;
    const Piece moving = squares[from];
    const Piece captured = squares[to];
    const Bitboard toBit = squareToBitboard[to];
    const Bitboard moveBits = squareToBitboard[from] | toBit;
    const bool pawnMove = ((1u << moving) & PAWN_PIECES) != 0;
    // Promotions, castling and en-passant captures (the only pawn moves that change file onto an
    // empty square) take the general path; the rest are done here without calls.
    // A castling is the king's two-square move, or in Chess960 the king taking its own rook; a
    // king's capture near home while a right is held, which is rare, takes the general path too.
    const bool touchesHomes = (moveBits & castling.homes) != 0 && (castleRights[WHITE] | castleRights[BLACK]) != 0;
    if (move.promotionPiece != EMPTY || (pawnMove && captured == EMPTY && ((from ^ to) & 7) != 0) ||
        (touchesHomes && ((1u << moving) & KING_PIECES) != 0 &&
         (to - from == 2 || from - to == 2 || captured != EMPTY))) [[unlikely]] {
        doSpecialMove(move, backup);
        return;
    }

    recordUndo(move, moving, captured, false, false, backup);

    const PieceColor side = sideToMove;
    const uint64_t* movingKeys = pieceKey[moving].data();
    uint64_t k = key ^ movingKeys[from] ^ movingKeys[to];
    // One read-modify-write per bitboard: consecutive makes and take-backs of the same piece
    // otherwise queue up behind each other's stores.
    pieces[moving] ^= moveBits;
    colorPieces[side] ^= moveBits;
    squares[from] = EMPTY;
    squares[to] = moving;
    ++halfMoveClock;
    if (captured != EMPTY) {
        pieces[captured] ^= toBit;
        colorPieces[opponent(side)] ^= toBit;
        k ^= pieceKey[captured][to];
        halfMoveClock = 0;
    }
    if (enPassant != NO_SQUARE) {
        k ^= enPassantKey[enPassant & 7];
        enPassant = NO_SQUARE;
    }
    if (pawnMove) {
        halfMoveClock = 0;
        if ((from ^ to) == 16) {  // only a double step changes the fifth bit alone
            enPassant = to;
            k ^= enPassantKey[to & 7];
        }
    }
    if (touchesHomes) [[unlikely]] {
        const int32_t oldRights = castleRights[WHITE] * 4 + castleRights[BLACK];
        const int32_t newRights = oldRights & castling.rightsKept[from] & castling.rightsKept[to];
        k ^= castleKey[oldRights] ^ castleKey[newRights];
        castleRights[WHITE] = static_cast<CastleRight>(newRights >> 2);
        castleRights[BLACK] = static_cast<CastleRight>(newRights & 3);
    }

    ++moveCounter;
    key = k;
    storeHistory();
    key = k ^ sideKey;
    sideToMove = opponent(side);
}

inline void Board::undoMove(const MoveBackup& backup) {
    if (backup.special) [[unlikely]] {
        undoSpecialMove(backup);
        return;
    }
    const PieceColor side = opponent(sideToMove);  // the colour that made the move
    const Square from = backup.from;
    const Square to = backup.to;
    const Piece moving = backup.movingPiece;
    const Piece captured = backup.capturedPiece;
    const Bitboard toBit = squareToBitboard[to];
    const Bitboard moveBits = squareToBitboard[from] | toBit;

    pieces[moving] ^= moveBits;
    colorPieces[side] ^= moveBits;
    squares[from] = moving;
    squares[to] = captured;
    if (captured != EMPTY) {
        pieces[captured] |= toBit;
        colorPieces[opponent(side)] |= toBit;
    }
    std::memcpy(castleRights, &backup.whiteCastleRights, 2 * sizeof(CastleRight));
    halfMoveClock = backup.halfMoveClock;
    enPassant = backup.enPassant;
    --moveCounter;
    sideToMove = side;
    key = backup.key;
}

// The position's key components live in the bitboards, the squares and the key together; these
// two keep all three in step.
inline void Board::putPiece(Piece piece, Square square) {
    const Bitboard bit = squareToBitboard[square];
    pieces[piece] |= bit;
    colorPieces[pieceColor[piece]] |= bit;
    squares[square] = piece;
    key ^= pieceKey[piece][square];
}

inline void Board::liftPiece(Piece piece, Square square) {
    const Bitboard bit = squareToBitboard[square];
    pieces[piece] &= ~bit;
    colorPieces[pieceColor[piece]] &= ~bit;
    squares[square] = EMPTY;
    key ^= pieceKey[piece][square];
}

inline bool Board::isCastling(const Move& move) const {
    const Piece moving = squares[move.from];
    if (pieceType[moving] != KING) return false;
    if (chess960) return squares[move.to] == makePiece[pieceColor[moving]][ROOK];
    return move.to - move.from == 2 || move.from - move.to == 2;
}

inline CastlingSquares Board::castlingSquares(const Move& move) const {
    const PieceColor side = pieceColor[squares[move.from]] == BLACK ? BLACK : WHITE;
    const bool kingSide = move.to > move.from;
    const Square backRank = side == WHITE ? A1 : A8;
    return {move.from, backRank + (kingSide ? 6 : 2), castling.rook[side][kingSide ? 0 : 1],
            backRank + (kingSide ? 5 : 3)};
}

// Square named by the two characters of the text from the index on ("e4"), or NO_SQUARE when
// they name none or the text is too short.
Square parseSquare(const std::string& text, size_t at);

// Coordinate text of a move ("e2e4", "e7e8q"); empty for the absence of a move.
std::string moveToString(const Move& move);

// Leaf count of the legal move tree to the given depth (moves that leave the mover in check
// are dropped). A test and benchmark of move generation, not part of the protocol.
uint64_t legalPerft(Board& board, int depth);
