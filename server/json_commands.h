#pragma once
// Sending a JSON command of any size. A text below 0x8000 bytes goes as one
// JSON message (8, sub-id 0). A longer one cannot: it goes as a pushed file
// (file_transfer.h) named "0" on the path "proto/json", which the client
// hands to its JSON dispatcher as the text of sub-id 0.

#include <string>

class CServerSession;

bool SendJsonCommand(CServerSession& session, const std::string& text);
