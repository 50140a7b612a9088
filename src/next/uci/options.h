// The options tarnwick-next announces and the values they hold.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace next {

struct Option {
    enum Kind { SPIN, CHECK, BUTTON, STRING };
    std::string name;
    Kind kind;
    int64_t value;
    int64_t defaultValue;
    int64_t min;
    int64_t max;
    std::string text = {};  // the value of a STRING option

    // The line of the "uci" reply.
    std::string describe() const;
};

class Options {
public:
    Options();

    const std::vector<Option>& all() const { return options; }
    // Option by name, compared without regard to case; nullptr when there is none.
    Option* find(const std::string& name);
    int64_t get(const std::string& name) const;

private:
    std::vector<Option> options;
};

}  // namespace next
