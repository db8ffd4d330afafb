#pragma once
// The suite's database library, as the table classes call it.

#include <zeduduza/vllib/VLLib.h>
