// Every board rule of tarnwick-next in one include, for code that has not yet moved to the
// header of the part it uses (check.h, draw_rules.h, material.h, move_kind.h, see.h).
#pragma once

#include "next/board/check.h"
#include "next/board/draw_rules.h"
#include "next/board/material.h"
#include "next/board/move_kind.h"
#include "next/board/see.h"
