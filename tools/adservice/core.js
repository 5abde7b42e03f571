// The ad service's core script: turns an ad request's parameters into the
// ad URL and answers through the SDK's message scheme. ES5 only.
var ADK_AD_PATH = '/adkit/ad';

function ADK_origin() {
  return location.protocol + '//' + location.host;
}

function ADK_text(value) {
  if (value === null || value === undefined) return '';
  if (typeof value === 'object') return JSON.stringify(value);
  return String(value);
}

function ADK_query(params) {
  var parts = [];
  for (var key in params) {
    if (params.hasOwnProperty(key))
      parts.push(encodeURIComponent(key) + '=' + encodeURIComponent(ADK_text(params[key])));
  }
  return parts.join('&');
}

function ADK_send(name, params) {
  location.href = 'admsg://adkit/' + name + '?' + ADK_query(params);
}

function ADK_buildAdURL(params) {
  var id = params && params.request_id ? String(params.request_id) : '';
  if (!params || typeof params !== 'object' || !params.slotname) {
    ADK_send('invalidRequest', {request_id: id});
    return;
  }
  var query = {};
  for (var key in params) {
    if (params.hasOwnProperty(key) && key !== 'request_id') query[key] = params[key];
  }
  ADK_send('loadAdURL', {request_id: id, url: ADK_origin() + ADK_AD_PATH + '?' + ADK_query(query)});
}

function ADK_getSdkConstants() {
  ADK_send('loadSdkConstants', {bad_ad_report_path: ADK_origin() + '/s/reportAd'});
}
