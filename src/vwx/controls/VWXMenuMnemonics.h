#pragma once

// The letters that take a menu's items from the keyboard. Each item of a menu needs a letter of
// its own: an item without one cannot be reached by a letter, and a letter two items share
// only moves between them. Labels written with their own letter keep it; items added at run
// time (one per issue type, a node's own commands) and items whose letter an earlier item took
// get the first free letter that starts one of their words, else any free letter or digit of
// the label. The text the user reads stays as it is.

#include <wx/string.h>

class wxMenu;

namespace TARNIX::VWX
{

// The lower-case letter of the label's mnemonic (the character after a single '&' before any
// Tab); 0 without one. "&&" stands for an ampersand and is no mnemonic.
wxUniChar MnemonicOf(const wxString& label);

// Gives every item of the menu a letter no other item of that menu has, the items of each
// submenu among themselves. An item keeps the letter it has unless an earlier item keeps the
// same one; an item whose label has no letter or digit free stays without one.
void GiveMnemonics(wxMenu* menu);

} // namespace TARNIX::VWX
