#pragma once
// Every message class of the protocol.

#include "qnp/messages_control.h"
#include "qnp/messages_crypt.h"
#include "qnp/messages_files.h"
#include "qnp/messages_game.h"
#include "qnp/messages_lobby.h"
#include "qnp/messages_login.h"
#include "qnp/messages_register.h"
