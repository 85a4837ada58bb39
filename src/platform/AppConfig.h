#pragma once

#include <QString>

// Build settings, each overridable by the environment variable of the same name.
namespace AppConfig {
QString apiBaseUrl();     // VANTELO_API_BASE_URL
QString contentBaseUrl(); // VANTELO_CONTENT_BASE_URL
QString companyName();    // VANTELO_COMPANY_NAME
QString paymentBridge();  // VANTELO_PAYMENT_BRIDGE: "devserver" for the simulated cashier; empty: the platform's
QString dataDir();        // VANTELO_DATA_DIR, else the platform's app-data location
} // namespace AppConfig
