#include "Logging.h"

Q_LOGGING_CATEGORY(lcHttp, "vantelo.http")
Q_LOGGING_CATEGORY(lcStore, "vantelo.store")
Q_LOGGING_CATEGORY(lcAuth, "vantelo.auth")
Q_LOGGING_CATEGORY(lcApi, "vantelo.api")
Q_LOGGING_CATEGORY(lcApp, "vantelo.app")
Q_LOGGING_CATEGORY(lcScreen, "vantelo.screen")
