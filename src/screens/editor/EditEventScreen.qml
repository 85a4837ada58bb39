import QtQuick
import Vantelo

// Changes the event the list hands over; closes with true once it was saved.
EventForm {
    id: page

    property var event

    formState: EditEventScreenState { event: page.event }
}
