// A library of the hint library's file name that lacks its entry.
extern "C" void CardTipSomethingElse() {}
