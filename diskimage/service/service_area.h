// The disk-access service's names and its shared area, as both sides of the connection see them.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr const char* kClientMutexName = "QvDiskImageClient_TestRunning";
constexpr const char* kClientEventName = "QvDiskImageClientEvent";
constexpr const char* kServiceEventName = "QvDiskImageSvcEvent";
constexpr const char* kServiceAreaName = "QvDiskImageSvcArea";
constexpr const char* kDiskServiceName = "QvDiskImageSvcx";

constexpr uint16_t kServiceProtocolVersion = 3;
constexpr uint32_t kServiceDataBytes = 16384;   // one transfer piece at most
constexpr uint32_t kServiceInfoTextBytes = 2052;
constexpr uint32_t kServiceWaitMs = 6000;

enum ServiceRequest : uint16_t {
  ServiceIdle = 0,
  ServiceDiskList = 1,
  ServiceOpen = 2,
  ServiceClose = 3,
  ServiceDeviceInfo = 4,
  ServiceRead = 5,
  ServiceWrite = 6,
};

enum ServiceStatus : uint16_t { ServiceSucceeded = 0, ServiceFailedWithCode = 1 };

// Little-endian like the machines that share it.
struct ServiceArea {
  uint16_t connection;   // the client clears it when it disconnects
  uint16_t version;
  uint16_t requestCode;  // nonzero while a request runs: the busy word
  uint16_t status;
  uint32_t errorCode;    // valid with ServiceFailedWithCode
  uint8_t unused[4];
  uint32_t parameters[6];
  uint8_t data[kServiceDataBytes];
};

static_assert(offsetof(ServiceArea, connection) == 0);
static_assert(offsetof(ServiceArea, version) == 2);
static_assert(offsetof(ServiceArea, requestCode) == 4);
static_assert(offsetof(ServiceArea, status) == 6);
static_assert(offsetof(ServiceArea, errorCode) == 8);
static_assert(offsetof(ServiceArea, parameters) == 16);
static_assert(offsetof(ServiceArea, data) == 40);
static_assert(sizeof(ServiceArea) == 40 + kServiceDataBytes);
