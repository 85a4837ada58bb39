import QtQuick
import Vantelo

// A new event from defaults; closes with true once it was saved.
EventForm {
    formState: AddEventScreenState {}
}
