// Resource identifiers of kelbrook_rental.exe.
#ifndef KELBROOK_HOST_RESOURCE_H
#define KELBROOK_HOST_RESOURCE_H

#define IDI_APP_ICON 101

#endif
