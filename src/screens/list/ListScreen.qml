import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantelo

Page {
    id: page
    // What a screen reader calls the page.
    title: "事件列表"

    ListScreenState {
        id: screenState
        onDeleteConfirmationRequested: eventId => page.openDeleteDialog(eventId)
        onDeleteDialogClosed: if (page.deleteDialog) page.deleteDialog.close()
    }

    background: Rectangle { color: Theme.pageBackground }

    header: CustomAppBar {
        onBellTapped: screenState.openNews()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        OfflineBanner {
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            notice: screenState.offline
        }

        // The chips stay in place while the list scrolls.
        ListView {
            id: chips
            Layout.fillWidth: true
            Layout.preferredHeight: 54
            orientation: ListView.Horizontal
            spacing: 8
            leftMargin: 16
            rightMargin: 16
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: screenState.categoryChips
            // One Tab stop for the chips; Left and Right choose the neighbouring category.
            activeFocusOnTab: true
            keyNavigationEnabled: false
            Accessible.role: Accessible.List
            Accessible.name: "事件分类筛选"
            function step(by: int): void {
                const chipList = screenState.categoryChips
                const at = chipList.findIndex(chip => chip.id === screenState.selectedCategory)
                const next = Math.max(0, Math.min(chipList.length - 1, at + by))
                if (next !== at) {
                    screenState.onCategoryChanged(chipList[next].id)
                    chips.positionViewAtIndex(next, ListView.Contain)
                }
            }
            Keys.onLeftPressed: chips.step(-1)
            Keys.onRightPressed: chips.step(1)
            delegate: FilterChip {
                required property var modelData
                // A sideways list places its delegates along x only.
                y: (chips.height - height) / 2
                label: modelData.label
                chipColor: modelData.color
                selected: screenState.selectedCategory === modelData.id
                keyboardFocus: selected && chips.activeFocus
                onTapped: screenState.onCategoryChanged(modelData.id)
            }
        }

        ListView {
            id: list
            Accessible.onScrollDownAction: ScrollSteps.down(list)
            Accessible.onScrollUpAction: ScrollSteps.up(list)
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 12
            bottomMargin: 96
            boundsBehavior: Flickable.DragAndOvershootBounds
            model: screenState.model
            // The keyboard walks the cards: Up and Down move, Enter opens,
            // F2 edits, Delete asks to delete the current event.
            activeFocusOnTab: true
            keyNavigationEnabled: true
            Accessible.role: Accessible.List
            Accessible.name: "事件列表"
            function currentEventId(): var {
                return list.currentItem ? list.currentItem.eventId : undefined
            }
            Keys.onReturnPressed: if (list.currentEventId() !== undefined) screenState.showEventDetail(list.currentEventId())
            Keys.onEnterPressed: if (list.currentEventId() !== undefined) screenState.showEventDetail(list.currentEventId())
            Keys.onDeletePressed: if (list.currentEventId() !== undefined) screenState.requestDelete(list.currentEventId())
            Keys.onPressed: event => {
                if (event.key === Qt.Key_F2 && list.currentEventId() !== undefined) {
                    screenState.editEvent(list.currentEventId())
                    event.accepted = true
                }
            }
            onContentYChanged: screenState.onScroll(contentY - originY, Math.max(0, contentHeight + bottomMargin - height))

            // One delegate; each row loads what its kind shows. (A plain
            // choice rather than DelegateChooser, whose plugin the start would
            // load. The file has no bound components: the Loader makes them.)
            delegate: Loader {
                id: row
                required property int index
                required property var model
                readonly property int kind: row.model.kind
                // For the keys above: the event of the row the keyboard is on.
                readonly property var eventId: row.kind === PagedList.ItemRow ? row.model.eventId : undefined
                width: ListView.view.width
                sourceComponent: row.kind === PagedList.ItemRow ? itemRow
                               : row.kind === PagedList.HeaderRow ? headerRow
                               : row.kind === PagedList.LoadingRow ? loadingRow
                               : row.kind === PagedList.ErrorRow ? errorRow
                               : row.kind === PagedList.EmptyRow ? emptyRow
                               : row.kind === PagedList.LoadingMoreRow ? loadingMoreRow
                               : endRow

                Component {
                    id: headerRow
                    Item {
                        implicitHeight: Math.max(56, searchField.implicitHeight + 16)
                        Rectangle {
                            anchors.fill: parent
                            anchors.leftMargin: 16
                            anchors.rightMargin: 16
                            anchors.topMargin: 8
                            anchors.bottomMargin: 8
                            radius: 20
                            color: Theme.searchFill
                            RowLayout {
                                anchors.fill: parent
                                anchors.leftMargin: 12
                                anchors.rightMargin: 12
                                spacing: 6
                                Icon { name: "search"; size: 20; color: Theme.tertiaryText }
                                TextField {
                                    id: searchField
                                    objectName: "searchField"
                                    Layout.fillWidth: true
                                    Accessible.role: Accessible.EditableText
                                    Accessible.name: "搜索事件名"
                                    placeholderText: "搜索事件名"
                                    placeholderTextColor: Theme.promptText
                                    font.pixelSize: Theme.sp(15)
                                    background: Item {}
                                    topPadding: 0
                                    bottomPadding: 0
                                    text: screenState.searchText
                                    onTextEdited: screenState.onSearchChanged(text)
                                    // The field itself lets go: the list keeps the focus scope,
                                    // so focusing the list would hand focus straight back.
                                    Connections {
                                        target: screenState
                                        function onSearchFocusCleared() { searchField.focus = false }
                                    }
                                }
                            }
                        }
                    }
                }
                Component {
                    id: loadingRow
                    Item {
                        implicitHeight: 200
                        BusyIndicator { anchors.centerIn: parent; running: true }
                    }
                }
                Component {
                    id: errorRow
                    Column {
                        topPadding: 80
                        spacing: 12
                        Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "error_outline"; size: 56; color: Theme.failure }
                        ReadableText {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: Math.min(implicitWidth, parent.width - 32)
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: screenState.failureText
                            color: Theme.secondaryText
                            font.pixelSize: Theme.sp(15)
                        }
                    }
                }
                Component {
                    id: emptyRow
                    Column {
                        topPadding: 80
                        spacing: 12
                        Icon { anchors.horizontalCenter: parent.horizontalCenter; name: "event_note"; size: 56; color: Theme.disabledText }
                        ReadableText { anchors.horizontalCenter: parent.horizontalCenter; text: "暂无相关事件"; color: Theme.hintText; font.pixelSize: Theme.sp(15) }
                    }
                }
                Component {
                    id: itemRow
                    Item {
                        implicitHeight: card.implicitHeight
                        EventCard {
                            id: card
                            x: 16
                            width: parent.width - 32
                            title: row.model.title
                            readingText: row.model.readingText
                            dateText: row.model.dateText
                            repeatText: row.model.repeatText
                            description: row.model.description
                            showDescription: row.model.showDescription
                            daysText: row.model.daysText
                            tagText: row.model.tagText
                            categoryColor: row.model.categoryColor
                            categoryLightColor: row.model.categoryLightColor
                            completed: row.model.completed
                            keyboardFocus: row.ListView.isCurrentItem && list.activeFocus
                            onOpened: screenState.showEventDetail(row.eventId)
                            onEditRequested: screenState.editEvent(row.eventId)
                            onDeleteRequested: screenState.requestDelete(row.eventId)
                        }
                    }
                }
                Component {
                    id: loadingMoreRow
                    Item {
                        implicitHeight: 40
                        Row {
                            anchors.centerIn: parent
                            spacing: 8
                            BusyIndicator { width: 20; height: 20; running: true; anchors.verticalCenter: parent.verticalCenter }
                            ReadableText { text: "正在加载更多..."; color: Theme.hintText; font.pixelSize: Theme.sp(13); anchors.verticalCenter: parent.verticalCenter }
                        }
                    }
                }
                Component {
                    id: endRow
                    Item {
                        implicitHeight: 40
                        ReadableText { anchors.centerIn: parent; text: "没有更多了"; color: Theme.hintText; font.pixelSize: Theme.sp(13) }
                    }
                }
            }
        }
    }

    FloatingActionButton {
        objectName: "addButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        iconName: "add"
        fill: Theme.accent
        Accessible.name: "添加事件"
        onClicked: screenState.addEvent()
    }

    // Made at its first ask, by file: most visits delete nothing, and a
    // start that named the dialog here would compile the popup and its
    // shadow effects before the list's first frame.
    property var deleteDialog: null
    function openDeleteDialog(eventId: var): void {
        if (!page.deleteDialog) {
            page.deleteDialog = Qt.createComponent(Qt.resolvedUrl("DeleteEventDialog.qml")).createObject(page)
            page.deleteDialog.confirmed.connect(id => screenState.deleteEvent(id))
        }
        page.deleteDialog.eventId = eventId
        page.deleteDialog.open()
    }
}
