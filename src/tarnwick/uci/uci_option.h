// One engine option as the protocol announces it.
#pragma once

#include <cstdint>
#include <string>

// Selects the wording in UciOption::toString. UciOption stores the kind as a plain int32_t, so a
// number outside this list is possible and falls to the default case there.
enum UciOptionType : int32_t { STRING_OPTION = 0, SPIN_OPTION = 1, COMBO_OPTION = 2, CHECK_OPTION = 3, BUTTON_OPTION = 4 };

// A plain record: the setters store what they get and do not compare value with type, min or max,
// so the caller has to check first.
class UciOption {
public:
    UciOption(const std::string& name, int32_t type, const std::string& value, const std::string& defaultValue,
              int32_t min, int32_t max, const std::string& vars);
    UciOption(const std::string& name, int32_t type, const std::string& value, const std::string& defaultValue);
    // Uci::getOption returns a copy, so changing its result leaves the listed option as it was.
    UciOption(const UciOption& other) = default;
    virtual ~UciOption();

    std::string getName() const { return name; }
    void setName(const std::string& v) { name = v; }
    int32_t getType() const { return type; }
    void setType(int32_t v) { type = v; }
    std::string getValue() const { return value; }
    void setValue(const std::string& v) { value = v; }
    std::string getDefaultValue() const { return defaultValue; }
    void setDefaultValue(const std::string& v) { defaultValue = v; }
    int32_t getMin() const { return min; }
    void setMin(int32_t v) { min = v; }
    int32_t getMax() const { return max; }
    void setMax(int32_t v) { max = v; }
    std::string getVars() const { return vars; }
    void setVars(const std::string& v) { vars = v; }

    std::string toString() const;

private:
    std::string name;
    int32_t type;
    // Text for every kind; a spin number has to be converted by whoever reads it.
    std::string value;
    std::string defaultValue;
    int32_t min;
    int32_t max;
    std::string vars;
};
