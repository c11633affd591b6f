#include "service/module/last_error.h"

namespace {

thread_local DWORD thread_last_error = ERROR_SUCCESS;

}  // namespace

void set_last_error(DWORD error) {
  thread_last_error = error;
}

DWORD last_error() {
  return thread_last_error;
}
