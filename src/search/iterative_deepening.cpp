/*
 * SimplePVSearch::run has an empty body, so a call returns at once.
 */
#include "search/simple_pv_search.h"

void SimplePVSearch::run() {}
