#pragma once
// For the refusals of messages whose body breaks a field limit
// (CMessageRouter::On): which field broke it. A message's reading stops at
// the first field beyond its limit, before that field is taken: the fields
// ahead of it are read, it and those behind it keep what they held.

#include <cstddef>
#include <optional>
#include <string>

#include "qnp/protocolbase.h"
#include "qnp/streams.h"

// Reads message from body; true when a field beyond its limit stopped the
// reading. A body that ends early throws qnp::biosexception as usual.
bool ReadUntilBrokenLimit(qnp::IProtocol& message, qnp::bistream& body);

// A text of Message, its limit, and the answer when it is the text beyond it.
template <class Message, class Answer>
struct TextLimitAnswer {
    std::string Message::*text;
    size_t limit;
    Answer answer;
};

// Reads message from body and gives the answer of the text that stopped the
// reading; nothing when none did. texts lists the message's texts in the
// order they are read. Each starts one byte beyond its limit, which no text
// read can be, so the first still beyond it is the one that broke.
template <class Message, class Answer, size_t N>
std::optional<Answer> BrokenTextAnswer(Message& message, qnp::bistream& body,
                                       const TextLimitAnswer<Message, Answer> (&texts)[N])
{
    for (const auto& field : texts)
        (message.*field.text).assign(field.limit + 1, '\0');
    if (!ReadUntilBrokenLimit(message, body))
        return std::nullopt;
    for (const auto& field : texts)
        if ((message.*field.text).size() > field.limit)
            return field.answer;
    return std::nullopt;
}
