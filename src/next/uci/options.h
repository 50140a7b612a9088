// The options tarnwick-next announces and the values they hold. Each is declared once, in
// options.cpp, with its default and range; the code reads them by handle, never by name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace next {

// The options every build announces, in the order of the "uci" reply. The tuning build adds
// one spin option per search parameter after them (OptionId::TUNED).
enum class OptionId : uint8_t {
    HASH,
    THREADS,
    CLEAR_HASH,
    MOVE_OVERHEAD,
    MULTI_PV,
    PONDER,
    LIMIT_STRENGTH,
    ELO,
    USE_NNUE,
    EVAL_FILE,
    CHESS960,
    SHOW_WDL,
    TUNED,
};

struct Option {
    enum Kind { SPIN, CHECK, BUTTON, STRING };
    OptionId id;
    std::string name;
    Kind kind;
    int64_t value;
    int64_t defaultValue;
    int64_t min;
    int64_t max;
    std::string text = {};         // the value of a STRING option
    std::string defaultText = {};  // its default

    // The line of the "uci" reply.
    std::string describe() const;
};

class Options {
public:
    // `haveNet`: the build has a net, so evaluating with it is the default.
    explicit Options(bool haveNet);

    const std::vector<Option>& all() const { return options; }
    // Option by name, compared without regard to case (as UCI names are); nullptr when there
    // is none.
    Option* find(const std::string& name);
    // The value of a spin or check option, and the text of a string option.
    int64_t value(OptionId id) const;
    bool isOn(OptionId id) const { return value(id) != 0; }
    const std::string& text(OptionId id) const;

private:
    const Option& at(OptionId id) const;

    std::vector<Option> options;
};

}  // namespace next
