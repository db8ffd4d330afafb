/*
 * Resets a message by assigning a default one, its key saved around it.
 */
#include "messages/SmsItem.h"

void CSmsItem::InitMembers() {
    const std::uint32_t key = m_dwKey;
    *this = CSmsItem();
    m_dwKey = key;
}
