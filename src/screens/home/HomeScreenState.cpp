#include "HomeScreenState.h"

void HomeScreenState::onItemTapped(int index)
{
    if (index < 0 || index > 3)
        return;
    if (index == 3) {
        ++m_profileGeneration;
        emit profileGenerationChanged();
    }
    if (m_selectedIndex != index) {
        m_selectedIndex = index;
        emit selectedIndexChanged();
    }
}
