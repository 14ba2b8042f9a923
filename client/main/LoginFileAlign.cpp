/*
 * Reads only the "align" text of a JSON login file, giving empty text when the file does not
 * parse.
 */
#include "client/main/LoginFileAlign.h"

#include "qnp/json_helpers.h"
#include "util/textconv.h"
#include "util/textfile.h"

std::string ReadLoginFileAlign(const std::wstring& path)
{
    const std::string text = WideToUtf8(ReadTextFile(path, kTextDetect));
    Json::Value root;
    if (!qnp::ParseJson(text, root))
        return {};
    return qnp::JsonString(root, "align");
}
