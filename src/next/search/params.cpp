/*
 * Sets one tunable number by name, comparing it with the entries of both parameter tables.
 */
#include "next/search/params.h"

#include "next/search/worker.h"

namespace next::param {

bool set(const std::string& name, int32_t value) {
#ifdef TARNWICK_NEXT_TUNE
// Expands to one comparison per entry; the value is stored without a range check.
#define NEXT_PARAM_SET(id, def, min, max) \
    if (name == #id) {                    \
        id = value;                       \
        refreshSearchTables();            \
        return true;                      \
    }
    NEXT_SEARCH_PARAMS(NEXT_PARAM_SET)
    NEXT_TIME_PARAMS(NEXT_PARAM_SET)
#undef NEXT_PARAM_SET
#else
    (void)name;
    (void)value;
#endif
    return false;
}

}  // namespace next::param
