// CStreamControlPage: the capture pin's page (dialog 3002). Format, resolution and rate go to
// the pin through IAMStreamConfig; Format_7 parameters and camera registers to the driver.
// What it computes lives in stream_formats.h and format7_area.h; this is the Win32 side.
#pragma once

#include <string>
#include <vector>

#include "format7_area.h"
#include "stream_formats.h"
#include "streams.h"

class CStreamControlPage : public CBasePropertyPage {
 public:
  // Made by the class factory (NewComObject); deleted by its last Release.
  explicit CStreamControlPage(LPUNKNOWN pUnkOuter);

 private:
  HRESULT OnConnect(IUnknown* pUnknown) override;
  // Lets go of the pin's interfaces (deactivation does too).
  HRESULT OnDisconnect() override;
  HRESULT OnActivate() override;
  HRESULT OnDeactivate() override;
  HRESULT OnApplyChanges() override { return S_FALSE; }
  INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

  // A user's choice in the format, resolution or rate list: the lists below it are filled
  // again and the selection is applied.
  void OnListChanged(int id);
  // Each fills its list and those below it, selecting as it goes; none changes the camera.
  HRESULT FillFormatList();
  void FillResolutionList();
  void FillRateList();
  // SetFormat of the selected rate entry (nothing for a Format_7 entry, which has no rates).
  void ApplyRate();
  void FillMemoryChannels();
  void LoadMemoryChannel();
  void SaveMemoryChannel();
  void WriteFormatRegisters();
  // Selects in the lists what the camera's format registers say it streams.
  void ReadCameraFormat();

  // The Format_7 group.
  void ShowFormat7();
  void OnViewAreaChanged(int id);
  HRESULT ApplyFormat7();

  // The capability of the selected resolution, or null.
  const iidc::StreamCapability* SelectedCapability() const;
  // GetFormat into the current media type.
  void RefreshCurrentType();
  // GetStreamCaps of the capability into the media type to apply.
  HRESULT LoadTypeToApply(const iidc::StreamCapability& cap);
  void EnableFormat7Controls(bool enable);
  // A coordinate's edit, up-down and trackbar (the packet size: its edit only).
  void ShowViewField(campages::ViewField field);
  void ShowImageSize();

  ComPtr<IAMStreamConfig> m_pStreamConfig;
  ComPtr<IKsPropertySet> m_pPropertySet;
  CMediaType m_mtCurrent;
  CMediaType m_mtApply;
  iidc::CapabilityTable m_capabilities;
  iidc::FormatList m_formats;
  std::vector<iidc::ResolutionEntry> m_resolutions;
  std::vector<iidc::RateEntry> m_rates;
  iidc::Format7Record m_format7 = {};
  campages::Format7ViewArea m_area;
  iidc::Format7Selector m_selector = {0, 0};
  bool m_bFormat7 = false;
  bool m_bPacketEdited = false;
  bool m_bActive = false;
};
