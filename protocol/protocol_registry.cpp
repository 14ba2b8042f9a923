#include "qnp/protocol_registry.h"

#include "qnp/messages.h"

namespace qnp {

// Each class named in the id table carries that id.
#define QNP_CHECK_CLASS_ID(number, pid, cls, mask) static_assert(cls::ID == pid);
QNP_MESSAGE_TABLE(QNP_CHECK_CLASS_ID)
#undef QNP_CHECK_CLASS_ID

std::unique_ptr<IProtocol> CreateMessage(uint16_t id)
{
    switch (id) {
#define QNP_CREATE_CASE(number, pid, cls, mask) \
    case pid:                                   \
        return std::make_unique<cls>();
        QNP_MESSAGE_TABLE(QNP_CREATE_CASE)
#undef QNP_CREATE_CASE
    }
    return nullptr;
}

}  // namespace qnp
