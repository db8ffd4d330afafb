/*
 * Packs slot, class and kind byte into one 32-bit key, masking each so an oversized value cannot
 * spill into its neighbours.
 */
#include "organiser/OrgItem.h"

std::uint32_t COrgItem::MakeKey(int index, OrgClass cls, int kind) {
    // Slot 3, ORG_MEMO (4) and kind 1 give 0x01040003; an index of -1 is kept as 65535.
    return (static_cast<std::uint32_t>(index) & 0xFFFFu) | ((static_cast<std::uint32_t>(cls) & 0xFFu) << 16) |
           ((static_cast<std::uint32_t>(kind) & 0xFFu) << 24);
}

void COrgItem::SetIndex(int index) { m_ID = (m_ID & 0xFFFF0000u) | (static_cast<std::uint32_t>(index) & 0xFFFFu); }
void COrgItem::SetClass(OrgClass cls) { m_ID = (m_ID & 0xFF00FFFFu) | ((static_cast<std::uint32_t>(cls) & 0xFFu) << 16); }
void COrgItem::SetKind(int kind) { m_ID = (m_ID & 0x00FFFFFFu) | ((static_cast<std::uint32_t>(kind) & 0xFFu) << 24); }
