// The virtual CD drive model.
