/*
 * Selects a tab and bumps pageKey so the view builds that tab's page anew.
 */
#include "HomeScreenState.h"

void HomeScreenState::onItemTapped(int index)
{
    if (index < 0 || index > kProfileTab)
        return;
    if (index == m_selectedIndex && index != kProfileTab)
        return;
    m_selectedIndex = index;
    ++m_pageKey;
    emit pageChanged();
}
