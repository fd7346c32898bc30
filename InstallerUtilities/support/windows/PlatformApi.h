#pragma once
// SPDX-License-Identifier: MIT
// The real platform: Windows headers for the engine, process services and window messaging.
#include <windows.h>
#include <msi.h>
#include <msiquery.h>
