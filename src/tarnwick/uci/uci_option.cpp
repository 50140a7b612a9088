/*
 * Builds an engine option and renders it as the line that Uci::uciCommand sends.
 */
#include "tarnwick/uci/uci_option.h"

#include "common/string_util.h"

UciOption::UciOption(const std::string& optionName, int32_t optionType, const std::string& optionValue,
                     const std::string& optionDefault, int32_t optionMin, int32_t optionMax,
                     const std::string& optionVars)
    : name(optionName),
      type(optionType),
      value(optionValue),
      defaultValue(optionDefault),
      min(optionMin),
      max(optionMax),
      vars(optionVars) {}

// For kinds that need neither range nor choices: "Clear Hash" is built this way, and so is the
// empty option Uci::getOption returns for a bad index.
UciOption::UciOption(const std::string& optionName, int32_t optionType, const std::string& optionValue,
                     const std::string& optionDefault)
    : UciOption(optionName, optionType, optionValue, optionDefault, 0, 0, std::string()) {}

UciOption::~UciOption() = default;

// The announcement uses defaultValue and not value, so a later setValue leaves it unchanged.
std::string UciOption::toString() const {
    std::string text = "option name " + name + " type ";
    switch (type) {
        case STRING_OPTION:
            text += "string default " + defaultValue;
            break;
        case SPIN_OPTION:
            // Hash, built with "128", 1 and 4096, ends in "spin default 128 min 1 max 4096".
            text += "spin default " + defaultValue + " min " + StringUtil::toStr(min) + " max " +
                    StringUtil::toStr(max);
            break;
        case COMBO_OPTION:
            // vars is appended as it stands, so it must already hold the choices in protocol
            // wording.
            text += "combo default " + defaultValue + "  " + vars;
            break;
        case CHECK_OPTION:
            text += "check default " + defaultValue;
            break;
        case BUTTON_OPTION:
            text += "button ";
            break;
        default:
            // A kind the protocol does not know: the name line is all there is to say.
            break;
    }
    return text;
}
