#include "support/WOutput.h"

#include <iostream>

namespace {
thread_local std::ostream* t_out = nullptr;
}  // namespace

std::ostream& Out() { return t_out ? *t_out : std::cout; }

CWOutputScope::CWOutputScope(std::ostream& os) : saved(t_out) { t_out = &os; }

CWOutputScope::~CWOutputScope() { t_out = saved; }
