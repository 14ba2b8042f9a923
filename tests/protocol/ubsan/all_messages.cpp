// Every message header, compiled with -fsanitize=undefined: the sanitizer
// turns some compile-time checks (a pointer compared with null in a constant
// expression) into run-time ones, and the headers must still compile.
#include "qnp/messages.h"
#include "qnp/protocol_registry.h"
#include "qnp/wire_fields.h"

static_assert(qnp::IsMessageId(qnp::PID_PAI_OUTPAI));
static_assert(!qnp::IsMessageId(3));
