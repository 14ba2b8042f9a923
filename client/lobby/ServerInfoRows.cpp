/*
 * Builds one server-information row from element index of the current answer's "data" array,
 * optionally comparing it with the same index in the previous answer. The element's "t" member
 * chooses between a grouped integer (with an adjusted change) and a plain string. Rows are matched
 * between the two answers by index alone, not by name.
 */
#include "client/lobby/ServerInfoRows.h"

#include "qnp/json_helpers.h"
#include "util/numbers.h"

namespace {

// The size of the client's own {"proto":"reqsinfo",...} request as the
// server counts it.
constexpr int64_t OwnRequestBytes = 39;

const Json::Value& Element(const Json::Value& answer, int index)
{
    // A shared null value is returned for an index outside "data", so callers see a non-object and
    // never index past the array.
    static const Json::Value none;
    const Json::Value& data = qnp::JsonArray(answer, "data");
    if (index < 0 || index >= static_cast<int>(data.size()))
        return none;
    return data[static_cast<Json::ArrayIndex>(index)];
}

int64_t ValueOf(const Json::Value& element)
{
    const Json::Value& value = qnp::JsonMember(element, "v");
    // Anything other than an integer, including a missing "v", counts as 0.
    return qnp::JsonIsInteger(value) ? value.asInt64() : 0;
}

}  // namespace

ServerInfoRow MakeServerInfoRow(const Json::Value& current, const Json::Value* previous, uint32_t packageLength,
                                int index)
{
    ServerInfoRow row;
    const Json::Value& element = Element(current, index);
    if (!element.isObject())
        return row;
    row.m_Name = qnp::JsonString(element, "n");
    int64_t adjustment = 0;
    // The names are compared literally with the server's byte-counter names; any other name gets
    // no adjustment.
    if (row.m_Name == "接收字节" || row.m_Name == "接收字节(s)")
        adjustment = OwnRequestBytes;
    else if (row.m_Name == "发送字节" || row.m_Name == "发送字节(s)")
        adjustment = packageLength;
    const std::string type = qnp::JsonString(element, "t");
    if (type == "n") {
        const int64_t value = ValueOf(element);
        row.m_Value = FormatGroupedInt64(value);
        if (previous) {
            // Unsigned arithmetic: counters far apart wrap instead of overflowing.
            const auto change = static_cast<int64_t>(static_cast<uint64_t>(value) -
                                                     static_cast<uint64_t>(ValueOf(Element(*previous, index))) -
                                                     static_cast<uint64_t>(adjustment));
            row.m_Change = FormatGroupedInt64(change);
        }
    } else if (type == "s") {
        const Json::Value& value = qnp::JsonMember(element, "v");
        // A string "v" is taken as is; a value that cannot convert to a string leaves m_Value
        // empty.
        if (value.isConvertibleTo(Json::stringValue))
            row.m_Value = value.asString();
    }
    return row;
}
