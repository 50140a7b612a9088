// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/fen_check.h"

#include <cstring>
#include <vector>

namespace {

// Outside text for a message: printable characters only, cut short, so that a message can
// never carry control characters or grow with its input.
std::string quoted(const std::string& text) {
    // The opening quote counts towards the size, so exactly 24 characters fit: a text of 24 is
    // shown whole, and the 25th makes way for the dots.
    std::string out = "'";
    for (const char c : text) {
        if (out.size() > 24) {
            out += "...";
            break;
        }
        // Where char is signed, bytes of 128 and up are negative and fail the first test; where it
        // is unsigned they fail the second. Each such byte becomes one '?'.
        out.push_back(c >= 32 && c < 127 ? c : '?');
    }
    return out + "'";
}

// A run of blanks acts as one separator and blanks at either end vanish, so no field in the result
// is empty. Text of blanks alone gives no fields at all.
std::vector<std::string> fieldsOf(const std::string& text) {
    std::vector<std::string> fields;
    std::string field;
    for (const char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!field.empty()) fields.push_back(field);
            field.clear();
        } else {
            field.push_back(c);
        }
    }
    // The last field usually has no blank after it to push it.
    if (!field.empty()) fields.push_back(field);
    return fields;
}

std::string count(int n, const char* noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// Works on the characters without converting them, so a number of any length passes without
// overflow. A sign fails: "-1" is refused at its first character.
bool allDigits(const std::string& text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Returns the first fault, or an empty string. The number of ranks is settled first, so the second
// loop can name ranks by counting down from 8 to 1.
std::string placementProblem(const std::string& placement) {
    int ranks = 0;
    for (const char c : placement) ranks += c == '/';
    ++ranks;
    if (ranks != 8) return "the piece placement has " + count(ranks, "rank") + ", not 8";
    int rank = 8;  // the placement starts with the eighth rank
    int files = 0;
    for (const char c : placement) {
        if (c == '/') {
            // A rank is measured when its closing slash is met; the last rank has none and is
            // measured after the loop.
            if (files != 8) return "rank " + std::to_string(rank) + " has " + count(files, "file") + ", not 8";
            --rank;
            files = 0;
        } else if (c >= '1' && c <= '8') {
            // Neighbouring digits simply add up, so "44" fills a rank just as "8" does.
            files += c - '0';
        } else if (c != '\0' && std::strchr("PNBRQKpnbrqk", c) != nullptr) {
            // strchr also finds the terminating zero of its string, so without the first test a
            // zero byte in the text would count as a piece.
            ++files;
        } else {
            return "rank " + std::to_string(rank) + " holds " + quoted(std::string(1, c)) +
                   ", which is no piece letter (PNBRQK, pnbrqk) or count of empty squares (1-8)";
        }
    }
    if (files != 8) return "rank 1 has " + count(files, "file") + ", not 8";
    return std::string();
}

// Letters may come in any order and may repeat; "-" counts only when it stands alone.
bool castlingFieldIsValid(const std::string& field) {
    if (field == "-") return true;
    for (const char c : field) {
        const bool letter = (c >= 'A' && c <= 'H') || (c >= 'a' && c <= 'h') || c == 'K' || c == 'Q' ||
                            c == 'k' || c == 'q';
        if (!letter) return false;
    }
    return true;
}

bool enPassantFieldIsValid(const std::string& field) {
    if (field == "-") return true;
    return field.size() == 2 && field[0] >= 'a' && field[0] <= 'h' && (field[1] == '3' || field[1] == '6');
}

}  // namespace

// Fields are checked from left to right and the first fault is returned. Each index is guarded by
// the number of fields, so later ones may be absent.
std::string fenProblem(const std::string& fen) {
    const std::vector<std::string> fields = fieldsOf(fen);
    if (fields.empty()) return "the FEN is empty";
    std::string problem = placementProblem(fields[0]);
    if (!problem.empty()) return problem;
    if (fields.size() < 2) return "the side to move (w or b) is missing";
    if (fields[1] != "w" && fields[1] != "b") return "the side to move " + quoted(fields[1]) + " is not w or b";
    if (fields.size() > 2 && !castlingFieldIsValid(fields[2])) {
        return "the castling field " + quoted(fields[2]) + " is not - or letters of KQkq and A-H/a-h";
    }
    if (fields.size() > 3 && !enPassantFieldIsValid(fields[3])) {
        return "the en-passant field " + quoted(fields[3]) + " is not - or a square on rank 3 or 6";
    }
    if (fields.size() > 4 && !allDigits(fields[4])) {
        return "the half-move clock " + quoted(fields[4]) + " is not a number of 0 or more";
    }
    if (fields.size() > 5 && !allDigits(fields[5])) {
        return "the full-move number " + quoted(fields[5]) + " is not a number of 0 or more";
    }
    if (fields.size() > 6) return "unexpected text after the full-move number: " + quoted(fields[6]);
    return std::string();
}
