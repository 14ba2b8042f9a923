/*
 * Answers whether Ctrl is held, asking the window system directly.
 */
#include "client/lobby/CLobbyServices.h"

#include <QGuiApplication>


bool CLobbyServices::IsControlKeyDown() const
{
    return (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) != 0;
}
