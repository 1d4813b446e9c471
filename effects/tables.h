// effects/tables.h: byte tables and the trail table.
#pragma once
